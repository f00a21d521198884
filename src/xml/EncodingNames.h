// Encoding names as XML declarations write them, and what the systems'
// conversions know them by.
//
// iconv (POSIX systems) takes the names as they are written. Windows
// converts by code page number, from this table, and has no code page that
// converts UTF-16 or UTF-32 bytes: those are decoded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quarvel {

// The Windows code page of an encoding name (in any letter case, with or
// without '-', '_', ' ' and '.'), or 0 for a name this table does not know.
uint32_t WindowsCodePageOf(std::string_view name);

// UTF-16 or UTF-32 in a given byte order.
struct UnicodeForm {
  unsigned width;  // bytes per unit: 2 or 4
  bool big_endian;
};

// The form a name gives ("UTF-16LE", "utf_32be", ...), or nothing for any
// other name, "UTF-16" without a byte order among them.
std::optional<UnicodeForm> UnicodeFormOf(std::string_view name);

// Decodes `size` bytes of `form` to UTF-8, appended to `out`. Returns the
// offset of the first unit that is no character (a lone surrogate, a value
// past U+10FFFF, an incomplete unit at the end), or `size`.
size_t DecodeUnicode(const uint8_t* in, size_t size, UnicodeForm form, std::vector<char>& out);

}  // namespace quarvel
