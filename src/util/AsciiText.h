// Letter case and blanks of ASCII text. Names, switches, extensions and the
// words of value texts are compared without regard to case in the ASCII
// letters alone: other bytes, those of UTF-8 sequences included, compare as
// they are, so no locale can change a result.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace quarvel {

constexpr char LowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A..Z made a..z, and a..z made A..Z.
std::string AsciiLower(std::string_view s);
std::string AsciiUpper(std::string_view s);

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i])) return false;
  return true;
}

// Space and every control character below it: what may stand around a
// number or GUID text (a tab, a line end) without changing it.
constexpr bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

constexpr std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The value of a hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A whole decimal integer in `s`: an optional '-' or a single '+', then
// digits, and nothing else (each caller trims what it allows around it).
// `value` changes only when `s` is one and fits.
template <typename Int>
bool ParseWholeDecimal(std::string_view s, Int& value) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  Int parsed = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = parsed;
  return true;
}

}  // namespace quarvel
