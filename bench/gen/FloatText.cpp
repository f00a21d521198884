#include "FloatText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace quarvel::bench {

namespace {

// |x| = 0.d1 d2 ... dn x 10^exponent, with the digits known far beyond any
// precision we round to (24 are plenty for a float: only a run of fourteen
// 9s after the 8th digit could change a rounding decision, which a float's
// 24-bit mantissa cannot produce in the value ranges used here).
struct Digits {
  char digit[32];
  int count;
  int exponent;
};

Digits ExactishDigits(float x) {
  char buf[64];
  const double magnitude = std::fabs(static_cast<double>(x));
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 24);
  if (ec != std::errc()) throw std::runtime_error("float digits");
  // buf: d.dddd...e[+-]XX
  Digits d{};
  const char* p = buf;
  d.digit[d.count++] = *p++;
  if (*p == '.') ++p;
  while (*p != 'e') d.digit[d.count++] = *p++;
  ++p;
  int exp10 = 0;
  std::from_chars(p + (*p == '+' ? 1 : 0), end, exp10);
  d.exponent = exp10 + 1;
  return d;
}

// Rounds to `precision` digits, halves away from zero (a digit 5 or more in
// the first dropped place rounds up: the digits are exact enough for that),
// and drops trailing zeros.
Digits Round(Digits d, int precision) {
  if (d.count > precision) {
    const bool up = d.digit[precision] >= '5';
    d.count = precision;
    if (up) {
      int i = precision - 1;
      while (i >= 0 && d.digit[i] == '9') d.digit[i--] = '0';
      if (i >= 0) {
        ++d.digit[i];
      } else {  // 9.99... became 10.0...
        std::memmove(d.digit + 1, d.digit, static_cast<size_t>(precision - 1));
        d.digit[0] = '1';
        ++d.exponent;
      }
    }
  }
  while (d.count > 1 && d.digit[d.count - 1] == '0') --d.count;
  return d;
}

std::string Layout(const Digits& d, bool negative, int precision) {
  std::string s;
  if (negative) s += '-';
  const int e = d.exponent;
  if (e >= -3 && e <= precision) {
    if (e <= 0) {
      s += "0.";
      s.append(static_cast<size_t>(-e), '0');
      s.append(d.digit, static_cast<size_t>(d.count));
    } else {
      for (int i = 0; i < e; ++i) s += i < d.count ? d.digit[i] : '0';
      if (d.count > e) {
        s += '.';
        s.append(d.digit + e, static_cast<size_t>(d.count - e));
      }
    }
  } else {
    s += d.digit[0];
    if (d.count > 1) {
      s += '.';
      s.append(d.digit + 1, static_cast<size_t>(d.count - 1));
    }
    s += 'E';
    s += std::to_string(e - 1);
  }
  return s;
}

uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}

}  // namespace

std::string FloatText(float x, int precision) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return "0";
  return Layout(Round(ExactishDigits(x), precision), std::signbit(x), precision);
}

std::string FullPrecisionFloatText(float x, int* precision_used) {
  if (Bits(x) == 0x80000000u) {
    if (precision_used) *precision_used = 7;
    return "-0";
  }
  if (std::isnan(x) || std::isinf(x) || x == 0) {
    if (precision_used) *precision_used = 7;
    return FloatText(x, 7);
  }
  const Digits exact = ExactishDigits(x);
  const bool negative = std::signbit(x);
  std::string text = Layout(Round(exact, 7), negative, 7);
  int precision = 7;
  for (int p = 8; p <= 15; ++p) {
    const std::optional<float> back = ReadFloatText(text);
    if (back && Bits(*back) == Bits(x)) break;
    text = Layout(Round(exact, p), negative, p);
    precision = p;
  }
  if (precision_used) *precision_used = precision;
  return text;
}

std::optional<float> ReadFloatText(const std::string& text) {
  const char* first = text.data();
  const char* last = first + text.size();
  double wide = 0;
  float narrow = 0;
  auto r1 = std::from_chars(first, last, wide);
  auto r2 = std::from_chars(first, last, narrow);
  if (r1.ec != std::errc() || r1.ptr != last || r2.ec != std::errc() || r2.ptr != last) return std::nullopt;
  const float through_double = static_cast<float>(wide);
  if (Bits(through_double) != Bits(narrow)) return std::nullopt;
  return narrow;
}

bool SurvivesDefaultText(float x, std::string* text) {
  std::string t = FloatText(x, 7);
  const std::optional<float> back = ReadFloatText(t);
  if (!back || Bits(*back) != Bits(x)) return false;
  if (text) *text = std::move(t);
  return true;
}

}  // namespace quarvel::bench
