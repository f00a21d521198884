// A second float text, made independently of the writer in FloatText.cpp, to
// check it against: the digits come from the standard library's
// std::to_chars and are rounded and laid out here by the archive's rule (as
// scheme/ValueCodec.h states it), and reading back goes through the C
// library's strtof.
//
// std::to_chars with a precision rounds the exact binary value correctly
// but with halves to even, while the rule rounds halves away from zero. So
// the digits are taken with a few more than needed and rounded here; when
// the digits past the precision read exactly "5000..." (the exact value may
// be a true half, or just below or above one), the value's whole exact
// expansion decides: a float has at most 112 significant decimal digits, so
// asking std::to_chars for 112 gives it without rounding.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace quarvel::testing {

// |x| = 0.digits * 10^point, digits without a leading zero.
struct DecimalDigits {
  std::string digits;
  int point = 0;
};

// The first `count` significant digits of |x| (x finite, nonzero), rounded
// by std::to_chars (halves to even, `count` at most 113).
inline DecimalDigits ToCharsDigits(float x, int count) {
  char text[160];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, x < 0 ? -x : x,
                                               std::chars_format::scientific, count - 1);
  // d.ddddde[+-]xx
  DecimalDigits d;
  const char* p = text;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') d.digits += *p;
  const char* exponent = p + 1;
  if (*exponent == '+') ++exponent;  // std::from_chars takes a minus only
  int e = 0;
  std::from_chars(exponent, r.ptr, e);
  d.point = e + 1;
  return d;
}

// The digits of |x| rounded to `p` significant digits, halves away from zero,
// trailing zeros dropped.
inline DecimalDigits RoundedDigits(float x, int p) {
  constexpr int kExtra = 4;
  DecimalDigits d = ToCharsDigits(x, p + kExtra);
  const std::string tail = d.digits.substr(static_cast<size_t>(p));
  if (tail == "5" + std::string(kExtra - 1, '0')) d = ToCharsDigits(x, 113);  // the exact expansion
  const bool up = d.digits[static_cast<size_t>(p)] >= '5';
  d.digits.resize(static_cast<size_t>(p));
  if (up) {
    int i = p - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      d.digits.pop_back();
      ++d.point;
    }
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The rule's text of x at precision p: fixed notation for decimal exponents
// -3..p, scientific otherwise.
inline std::string ReferenceFloatText(float x, int p, char separator = '.') {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  if ((bits & 0x7FFFFFFF) > 0x7F800000) return "NAN";
  if ((bits & 0x7FFFFFFF) == 0x7F800000) return bits >> 31 ? "-INF" : "INF";
  if ((bits & 0x7FFFFFFF) == 0) return "0";
  const DecimalDigits d = RoundedDigits(x, p);
  const std::string& digits = d.digits;
  const int e = d.point;
  const int m = static_cast<int>(digits.size());
  std::string out = bits >> 31 ? "-" : "";
  if (e >= -3 && e <= p) {
    if (e <= 0)
      out += "0" + std::string(1, separator) + std::string(static_cast<size_t>(-e), '0') + digits;
    else if (m <= e)
      out += digits + std::string(static_cast<size_t>(e - m), '0');
    else
      out += digits.substr(0, static_cast<size_t>(e)) + separator + digits.substr(static_cast<size_t>(e));
  } else {
    out += digits[0];
    if (m > 1) out += separator + digits.substr(1);
    out += "E" + std::to_string(e - 1);
  }
  return out;
}

// The full-precision text as the rule defines it: the precision-7 text
// ("-0" for negative zero), then for p = 8..15 the first text that strtof
// reads back to the same bits.
inline std::string ReferenceFullPrecisionText(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  if (bits == 0x80000000) return "-0";
  std::string text = ReferenceFloatText(x, 7);
  if ((bits & 0x7FFFFFFF) == 0 || (bits & 0x7FFFFFFF) >= 0x7F800000) return text;  // words and zero
  for (int p = 8; p <= 15; ++p) {
    if (std::bit_cast<uint32_t>(std::strtof(text.c_str(), nullptr)) == bits) return text;
    text = ReferenceFloatText(x, p);
  }
  return text;
}

}  // namespace quarvel::testing
