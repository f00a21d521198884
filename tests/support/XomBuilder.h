// Builds XOM file bytes by hand for tests: a header, type entries, the
// string table and raw container bytes, laid out exactly as in a file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::testing {

class XomBuilder {
 public:
  struct Type {
    std::string name;
    uint32_t xver = 1;
    int32_t count = 0;
    std::array<uint8_t, 16> guid{};
  };

  XomBuilder& Version(uint32_t v) { version_ = v; return *this; }
  XomBuilder& Root(uint32_t r) { root_ = r; return *this; }
  // ContainerCount; by default the number of containers added.
  XomBuilder& ContainerCount(uint32_t n) { container_count_ = n; explicit_count_ = true; return *this; }
  XomBuilder& AddType(std::string name, int32_t count, uint32_t xver = 1, std::array<uint8_t, 16> guid = {}) {
    types_.push_back({std::move(name), xver, count, guid});
    return *this;
  }
  // Strings 1..n (entry 0, the empty text, is implicit).
  XomBuilder& AddString(std::string s) { strings_.push_back(std::move(s)); return *this; }
  // Raw container bytes, appended in order after the string table.
  XomBuilder& AddContainer(std::vector<uint8_t> bytes) { containers_.push_back(std::move(bytes)); return *this; }
  // A container with the "CTNR" prefix and a zero 3-byte header before `fields`.
  XomBuilder& AddCtnr(std::vector<uint8_t> fields, uint8_t zver = 0) {
    std::vector<uint8_t> c = {'C', 'T', 'N', 'R', zver, 0, 0};
    c.insert(c.end(), fields.begin(), fields.end());
    return AddContainer(std::move(c));
  }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
      const uint8_t* b = static_cast<const uint8_t*>(p);
      out.insert(out.end(), b, b + n);
    };
    auto u32 = [&](uint32_t v) {
      uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      put(b, 4);
    };
    put("MOIK", 4);
    u32(version_);
    out.resize(out.size() + 16, 0);
    u32(static_cast<uint32_t>(types_.size()));
    u32(explicit_count_ ? container_count_ : static_cast<uint32_t>(containers_.size()));
    u32(root_);
    out.resize(64, 0);
    for (const Type& t : types_) {
      put("TYPE", 4);
      u32(t.xver);
      u32(static_cast<uint32_t>(t.count));
      u32(0);
      put(t.guid.data(), 16);
      std::array<char, 32> name{};
      for (size_t i = 0; i < t.name.size() && i < 31; ++i) name[i] = t.name[i];
      put(name.data(), 32);
    }
    if (version_ > 0x1000000) {
      put("GUID", 4);
      out.resize(out.size() + 12, 0);
    }
    put("SCHM", 4);
    u32(1);
    out.resize(out.size() + 8, 0);
    put("STRS", 4);
    u32(static_cast<uint32_t>(strings_.size() + 1));
    std::vector<uint8_t> data = {0};
    std::vector<uint32_t> offsets = {0};
    for (const std::string& s : strings_) {
      offsets.push_back(static_cast<uint32_t>(data.size()));
      data.insert(data.end(), s.begin(), s.end());
      data.push_back(0);
    }
    u32(static_cast<uint32_t>(data.size()));
    for (uint32_t o : offsets) u32(o);
    put(data.data(), data.size());
    for (const auto& c : containers_) put(c.data(), c.size());
    return out;
  }

 private:
  uint32_t version_ = 0x2000000;
  uint32_t root_ = 1;
  uint32_t container_count_ = 0;
  bool explicit_count_ = false;
  std::vector<Type> types_;
  std::vector<std::string> strings_;
  std::vector<std::vector<uint8_t>> containers_;
};

}  // namespace quarvel::testing
