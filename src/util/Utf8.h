// Reading UTF-8 a character at a time, strictly: XML allows nothing else in
// a document, and a XOM file's strings are 16-bit characters whose UTF-8
// form must round-trip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quarvel {

struct Utf8Char {
  uint32_t code;
  size_t length;  // in bytes, 1 to 4
};

// The character of the UTF-8 sequence at [p, end), with its length; nothing
// at the end and for bytes that are not one: a stray or missing continuation
// byte, an overlong form, a surrogate, a value past U+10FFFF.
inline std::optional<Utf8Char> DecodeUtf8(const unsigned char* p, const unsigned char* end) {
  if (p >= end) return std::nullopt;
  const unsigned char lead = *p;
  if (lead < 0x80) return Utf8Char{lead, 1};
  // The lead byte gives the length; it keeps 7 - length bits of the code.
  const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || static_cast<size_t>(end - p) < length) return std::nullopt;
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // below these a sequence is overlong
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (p[i] & 0x3F);
  }
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Utf8Char{code, length};
}

}  // namespace quarvel
