// Builds the bytes of a XOM file for tests, field by field, without using
// the program's own writer, so that loader tests do not trust the code under
// test to make their input.
//
//   std::vector<uint8_t> bytes = XomBuilder()
//       .Type("XTexture2D", 1, 1, GuidBytes(0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}))
//       .String("hello")
//       .Ctnr({0x01, 0x00})
//       .Root(1)
//       .Bytes();
//
// Layout written: the 64-byte header ("MOIK", Version, TypeCount,
// ContainerCount, RootIndex), one 64-byte "TYPE" record per type, the GUID
// block when Version > 0x1000000, the SCHM block, the STRS block (entry 0
// empty, further entries in the order added, offsets in entry order), then
// the container bytes as added. Counts are written as given, so a test can
// declare more containers than it adds, or a Count that does not match.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::test {

using Guid16 = std::array<uint8_t, 16>;

// A GUID in its stored form: a 32-bit and two 16-bit little-endian numbers,
// then eight bytes in order.
inline Guid16 GuidBytes(uint32_t data1, uint16_t data2, uint16_t data3, std::array<uint8_t, 8> data4) {
  Guid16 g{};
  for (int i = 0; i < 4; ++i) g[i] = static_cast<uint8_t>(data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) g[4 + i] = static_cast<uint8_t>(data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) g[6 + i] = static_cast<uint8_t>(data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) g[8 + i] = data4[i];
  return g;
}

class XomBuilder {
 public:
  // Header version; 0x2000000 unless set. At most 0x1000000: no GUID block.
  XomBuilder& Version(uint32_t v) {
    version_ = v;
    return *this;
  }
  XomBuilder& Root(uint32_t index) {
    root_ = index;
    return *this;
  }
  // The header's ContainerCount; by default the number of containers added.
  XomBuilder& ContainerCount(uint32_t n) {
    container_count_ = n;
    has_container_count_ = true;
    return *this;
  }
  // One type record. The name's bytes are stored as given up to 32 bytes
  // (a 32-byte name has no zero byte after it), zero-padded.
  XomBuilder& Type(std::string_view name, uint32_t xver, int32_t count, const Guid16& guid = {}) {
    std::array<uint8_t, 64> rec{};
    Put(rec.data(), "TYPE");
    Put32(rec.data() + 4, xver);
    Put32(rec.data() + 8, static_cast<uint32_t>(count));
    for (int i = 0; i < 16; ++i) rec[16 + i] = guid[i];
    for (size_t i = 0; i < name.size() && i < 32; ++i) rec[32 + i] = static_cast<uint8_t>(name[i]);
    types_.push_back(rec);
    return *this;
  }
  // A string table entry (1, 2, ... in the order added), stored as UTF-8 bytes.
  XomBuilder& String(std::string_view utf8) {
    strings_.emplace_back(utf8);
    return *this;
  }
  // A container with the "CTNR" prefix and a 3-byte header whose first byte
  // is `zver`, followed by `fields`.
  XomBuilder& Ctnr(std::initializer_list<uint8_t> fields, uint8_t zver = 0) {
    return Ctnr(std::vector<uint8_t>(fields), zver);
  }
  XomBuilder& Ctnr(const std::vector<uint8_t>& fields, uint8_t zver = 0) {
    Append(body_, "CTNR");
    body_.push_back(zver);
    body_.push_back(0);
    body_.push_back(0);
    body_.insert(body_.end(), fields.begin(), fields.end());
    ++containers_added_;
    return *this;
  }
  // Bytes appended to the container area as they are (a container without
  // prefix, or trailing garbage); counts as one container.
  XomBuilder& Raw(const std::vector<uint8_t>& bytes) {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    ++containers_added_;
    return *this;
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(64, 0);
    Put(out.data(), "MOIK");
    Put32(out.data() + 4, version_);
    Put32(out.data() + 24, static_cast<uint32_t>(types_.size()));
    Put32(out.data() + 28, has_container_count_ ? container_count_ : containers_added_);
    Put32(out.data() + 32, root_);
    for (const auto& rec : types_) out.insert(out.end(), rec.begin(), rec.end());
    if (version_ > 0x1000000) AppendBlock(out, "GUID", 0);
    AppendBlock(out, "SCHM", 1);

    // STRS: entry 0 is the empty text at offset 0; the others follow in order.
    std::vector<uint32_t> offsets{0};
    std::vector<uint8_t> data{0};
    for (const std::string& s : strings_) {
      offsets.push_back(static_cast<uint32_t>(data.size()));
      data.insert(data.end(), s.begin(), s.end());
      data.push_back(0);
    }
    Append(out, "STRS");
    Append32(out, static_cast<uint32_t>(offsets.size()));
    Append32(out, static_cast<uint32_t>(data.size()));
    for (uint32_t off : offsets) Append32(out, off);
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

  void WriteTo(const std::string& path) const { WriteBytes(path, Bytes()); }

  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("XomBuilder: cannot write " + path);
  }

 private:
  static void Put(uint8_t* p, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(tag[i]);
  }
  static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  static void Append(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }
  static void Append32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // A 16-byte tagged block: the tag, a 32-bit value, 8 zero bytes.
  static void AppendBlock(std::vector<uint8_t>& out, const char (&tag)[5], uint32_t value) {
    Append(out, tag);
    Append32(out, value);
    out.insert(out.end(), 8, 0);
  }

  uint32_t version_ = 0x2000000;
  uint32_t root_ = 1;
  uint32_t container_count_ = 0;
  bool has_container_count_ = false;
  std::vector<std::array<uint8_t, 64>> types_;
  std::vector<std::string> strings_;
  std::vector<uint8_t> body_;
  uint32_t containers_added_ = 0;
};

}  // namespace quarvel::test
