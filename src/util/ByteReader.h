// The one bounds-checked reader of untrusted bytes.
//
// Every read of input bytes (XOM files, picture files) goes through a
// ByteReader: it holds a window [begin, end) and a cursor, and each read
// checks that the bytes it needs lie inside the window before touching them.
// A read that would leave the window throws ReadError and moves nothing, so a
// damaged file gives a message, never an overrun. Rules that walk a format
// are written as sequences of these reads, with no pointer arithmetic of
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel {

// A read outside the window. `kind` names what went wrong, for messages;
// `offset` is where in the data the failed read began.
class ReadError : public std::runtime_error {
 public:
  ReadError(const char* kind, uint64_t offset) : std::runtime_error(kind), kind_(kind), offset_(offset) {}
  const char* Kind() const noexcept { return kind_; }
  uint64_t Offset() const noexcept { return offset_; }

 private:
  const char* kind_;
  uint64_t offset_;
};

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const uint8_t* data, size_t size, size_t pos = 0) : data_(data), size_(size), pos_(pos) {
    if (pos > size) throw ReadError("read position outside data", pos);
  }
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  size_t Pos() const { return pos_; }
  size_t size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ == size_; }
  const uint8_t* data() const { return data_; }
  // Pointer at the cursor; valid for Remaining() bytes.
  const uint8_t* Current() const { return data_ + pos_; }

  // True when `n` more bytes can be read.
  bool Has(uint64_t n) const { return n <= Remaining(); }

  void Seek(uint64_t pos) {
    if (pos > size_) throw ReadError("read position outside data", pos);
    pos_ = static_cast<size_t>(pos);
  }
  void Skip(uint64_t n) {
    Need(n);
    pos_ += static_cast<size_t>(n);
  }

  uint8_t U8() {
    Need(1);
    return data_[pos_++];
  }
  uint16_t U16() {
    Need(2);
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    Need(4);
    uint32_t v = Load32(data_ + pos_);
    pos_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32() {
    uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Peeks without moving the cursor.
  uint16_t PeekU16() const {
    ByteReader copy = *this;
    return copy.U16();
  }
  int32_t PeekI32() const {
    ByteReader copy = *this;
    return copy.I32();
  }

  // Variable-length number: 7 bits per byte, least significant group first,
  // bit 7 marks a following byte. At most 4 bytes are read: a fourth byte ends
  // the number whatever its bit 7 says, so values run from 0 to 2^28 - 1.
  // A number cut off by the end of the window moves nothing.
  uint32_t VarInt() {
    uint32_t value = 0;
    size_t at = pos_;
    for (int used = 0; used < 4; ++used) {
      if (at == size_) throw ReadError("read beyond end of data", pos_);
      const uint8_t b = data_[at++];
      value |= static_cast<uint32_t>(b & 0x7F) << (7 * used);
      if (!(b & 0x80)) break;
    }
    pos_ = at;
    return value;
  }

  // `n` bytes at the cursor as a view; the cursor moves past them.
  std::span<const uint8_t> Bytes(uint64_t n) {
    Need(n);
    std::span<const uint8_t> out(data_ + pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return out;
  }

  // True when the four bytes at the cursor are `tag` (false when they do not fit).
  bool LookingAt(const char (&tag)[5]) const { return Has(4) && std::memcmp(data_ + pos_, tag, 4) == 0; }

  static uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
  }

 private:
  void Need(uint64_t n) const {
    if (n > Remaining()) throw ReadError("read beyond end of data", pos_);
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
};

// First occurrence of `needle` in the bytes, or nullptr. memchr finds the
// candidates for the first byte many bytes at a time, so a rare needle in
// megabytes of texture data costs little more than a pass over memory (a
// general substring search is several times slower here).
inline const uint8_t* FindBytes(std::span<const uint8_t> haystack, std::string_view needle) {
  if (needle.empty()) return haystack.data();
  const uint8_t* p = haystack.data();
  const uint8_t* const end = p + haystack.size();
  while (static_cast<size_t>(end - p) >= needle.size()) {
    const size_t window = static_cast<size_t>(end - p) - needle.size() + 1;
    p = static_cast<const uint8_t*>(std::memchr(p, static_cast<uint8_t>(needle[0]), window));
    if (!p) return nullptr;
    if (std::memcmp(p, needle.data(), needle.size()) == 0) return p;
    ++p;
  }
  return nullptr;
}

}  // namespace quarvel
