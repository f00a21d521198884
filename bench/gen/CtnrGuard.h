// The containers of the benchmark types carry no length: a reader finds each
// end at the next "CTNR" bytes. Generated values must therefore never put
// those four bytes inside a container. The guard follows the bytes a
// container will hold (as far as the generator knows them) and says whether
// appending a value would complete the word, so the generator can pick
// another value instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quarvel::bench {

class CtnrGuard {
 public:
  // A container starts with "CTNR" and a 3-byte header of zeros.
  void StartContainer() { last_[0] = last_[1] = last_[2] = 0; }

  // True when appending these bytes would complete "CTNR" anywhere.
  bool WouldMatch(const uint8_t* bytes, size_t n) const {
    int window[3] = {last_[0], last_[1], last_[2]};
    for (size_t i = 0; i < n; ++i) {
      if (Matches(window[0], 'C') && Matches(window[1], 'T') && Matches(window[2], 'N') && bytes[i] == 'R') return true;
      window[0] = window[1];
      window[1] = window[2];
      window[2] = bytes[i];
    }
    return false;
  }

  void Push(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) Shift(bytes[i]);
  }

  // Appends bytes that must not complete the word (counts, references): the
  // generator has no other choice for them, so a match is a design error.
  void PushRequired(const uint8_t* bytes, size_t n) {
    if (WouldMatch(bytes, n)) throw std::logic_error("generated container would contain CTNR");
    Push(bytes, n);
  }

  // A value whose bytes are not known here (a string index, which the
  // program numbers itself): treated as matching any letter afterwards.
  void PushUnknown() {
    const uint8_t r = 'R';
    if (WouldMatch(&r, 1)) throw std::logic_error("generated container could contain CTNR");
    Shift(kUnknown);
  }

  void PushVarint(uint32_t value) {
    uint8_t bytes[5];
    PushRequired(bytes, EncodeVarint(value, bytes));
  }

  // `string_follows`: the next bytes are a string index, which could be the
  // "R" that completes the word, so the value must not end in "CTN".
  template <typename T>
  bool WouldMatchValue(T value, bool string_follows = false) const {
    uint8_t bytes[sizeof(T) + 1];
    std::memcpy(bytes, &value, sizeof(T));
    bytes[sizeof(T)] = 'R';
    return WouldMatch(bytes, sizeof(T) + (string_follows ? 1 : 0));
  }
  template <typename T>
  void PushValue(T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    Push(bytes, sizeof(T));
  }

  static size_t EncodeVarint(uint32_t value, uint8_t* out) {
    size_t n = 0;
    do {
      uint8_t b = value & 0x7F;
      value >>= 7;
      if (value) b |= 0x80;
      out[n++] = b;
    } while (value);
    return n;
  }

 private:
  static constexpr int kUnknown = -1;
  static bool Matches(int have, char want) { return have == kUnknown || have == static_cast<uint8_t>(want); }
  void Shift(int b) {
    last_[0] = last_[1];
    last_[1] = last_[2];
    last_[2] = b;
  }

  int last_[3] = {0, 0, 0};
};

}  // namespace quarvel::bench
