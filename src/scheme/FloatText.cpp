// Float text: the decimal form of single-precision values in the archive,
// and reading it back.
//
// Writing rounds the exact binary value of the float to 7 significant digits
// with halves rounded away from zero. printf-style conversions round halves
// to even and would write 1048576.5 as 1048576 instead of 1048577, so the
// digits are computed here with exact integer arithmetic: |x| = m * 2^k is
// scaled by a power of ten into an integer with one digit more than needed,
// and that last digit decides the rounding (with halves away from zero the
// bits below it can never change the decision).
//
// The full-precision mode ("-xfloat") wants the shortest text of precisions
// 7 to 15 that reads back to the same 32 bits. Nine significant digits
// always read back exactly (10^8 > 2^24), so only precisions 7 and 8 need a
// test; both, and the precision-9 text, come from one scaled integer of ten
// digits, and each test converts the candidate decimal to a float directly
// (one exact double operation and a check that the double did not land on a
// point where rounding it again to single precision could go wrong) instead
// of formatting and parsing text.
//
// Reading accepts the first comma or full stop as the decimal point (texts
// written on systems with either separator read back anywhere), rounds
// correctly to single precision (ties to even), and reads "NAN", "INF" and
// "-INF" back as what they stand for. A plain decimal of up to 19 digits
// (nearly every text of a list) is read here, eight digits at a time, with
// one exact double division; every other decimal goes to fast_float
// (Eisel-Lemire, with an exact fallback), which gives the correctly rounded
// float for any length and exponent, so the general path only finds the
// point and handles the blanks, the signs and the words.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fast_float/fast_float.h>

#include "scheme/DigitRun.h"
#include "scheme/ValueCodec.h"
#include "util/AsciiText.h"
#include "platform/Platform.h"

namespace quarvel {
namespace {

using U128 = unsigned __int128;

// ---- Decimal separator ----------------------------------------------------

// Read from the system once at start, before any conversion begins, and only
// read afterwards; atomic so that a first use on two threads at once (a
// program that skipped the start-up read) is still no data race.
std::atomic<char> g_decimal_separator{0};  // 0: not read yet

// ---- Tables -----------------------------------------------------------------

constexpr uint64_t kPow10[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

constexpr double kPow10Double[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 5^s for s = 0..44: with a 24-bit mantissa the product m * 5^s stays below
// 2^128 exactly up to s = 44.
constexpr int kMaxFastPow5 = 44;
struct Pow5Table {
  U128 p[kMaxFastPow5 + 1] = {};
  constexpr Pow5Table() {
    p[0] = 1;
    for (int i = 1; i <= kMaxFastPow5; ++i) p[i] = p[i - 1] * 5;
  }
};
constexpr Pow5Table kPow5;

constexpr U128 Pow10Wide(int n) {
  U128 v = 1;
  for (int i = 0; i < n; ++i) v *= 10;
  return v;
}

constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// ---- Exact scaling ----------------------------------------------------------

// floor(log10(2^b)) for |b| < 1650.
inline int FloorLog10Pow2(int b) { return (b * 78913) >> 18; }

// floor(m * 2^k * 10^s) for the rare cases the 128-bit fast path cannot hold
// (values below about 1e-34): a small multi-word integer, exact.
uint64_t ScaledFloorWide(uint32_t m, int k, int s) {
  // Four 64-bit words hold m * 5^s for every s this is called with (< 2^170).
  uint64_t w[4] = {m, 0, 0, 0};
  for (int rest = s; rest > 0;) {
    const int step = std::min(rest, 27);  // 5^27 < 2^64
    uint64_t factor = 1;
    for (int i = 0; i < step; ++i) factor *= 5;
    uint64_t carry = 0;
    for (uint64_t& word : w) {
      U128 product = static_cast<U128>(word) * factor + carry;
      word = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    rest -= step;
  }
  // Multiply by 2^(k+s); in this range k + s is always negative.
  const int shift = -(k + s);
  const int words = shift / 64, bits = shift % 64;
  uint64_t lo = words < 4 ? w[words] : 0;
  uint64_t hi = words + 1 < 4 ? w[words + 1] : 0;
  return bits == 0 ? lo : (lo >> bits) | (hi << (64 - bits));
}

// A decimal approximation of |x|: q = floor(|x| * 10^-exp10), with exactly
// `digits` digits.
struct Scaled {
  uint64_t q;
  int exp10;
};

// |x| = m * 2^k (m > 0, m < 2^24). `digits` is at most 16.
Scaled ScaleToDigits(uint32_t m, int k, int digits) {
  const int binary_exponent = k + std::bit_width(m) - 1;
  // E = floor(log10 |x|) is this estimate or one more.
  const int decimal_estimate = FloorLog10Pow2(binary_exponent);
  int s = digits - 1 - decimal_estimate;  // |x| * 10^s has `digits` or `digits` + 1 digits
  uint64_t q;
  if (s >= 0 && s <= kMaxFastPow5) {
    const U128 n = static_cast<U128>(m) * kPow5.p[s];
    const int shift = k + s;  // |x| * 10^s = n * 2^shift
    q = shift >= 0 ? static_cast<uint64_t>(n << shift) : static_cast<uint64_t>(n >> -shift);
  } else if (s < 0) {
    // |x| >= 10^digits > 2^24, so k >= 0 and m * 2^k (< 2^128) is exact.
    const int t = -s;
    const U128 n = static_cast<U128>(m) << k;
    if ((n >> 64) == 0 && t < 20)
      q = static_cast<uint64_t>(n) / kPow10[t];
    else
      q = static_cast<uint64_t>(n / Pow10Wide(t));
  } else {
    q = ScaledFloorWide(m, k, s);
  }
  if (q >= kPow10[digits]) {
    q /= 10;
    --s;
  }
  return {q, -s};
}

// Rounds `scaled` (which has `have` digits) to `p` significant digits, halves
// away from zero. Inlined with constant arguments on the hot paths, so the
// divisions become multiplications.
inline __attribute__((always_inline)) Scaled RoundTo(Scaled scaled, int have, int p) {
  const uint64_t divisor = kPow10[have - p];
  uint64_t q = scaled.q / divisor;
  if (scaled.q - q * divisor >= divisor / 2) ++q;
  int exp10 = scaled.exp10 + (have - p);
  if (q == kPow10[p]) {
    q = kPow10[p - 1];
    ++exp10;
  }
  return {q, exp10};
}

// True when the decimal q * 10^exp10 reads back as the float with magnitude
// bits `abs_bits`.
bool ReadsBackTo(uint64_t q, int exp10, uint32_t abs_bits) {
  if (exp10 >= -22 && exp10 <= 22 && q < (1ull << 53)) {
    // One correctly rounded double operation.
    const double d = exp10 >= 0 ? static_cast<double>(q) * kPow10Double[exp10]
                                : static_cast<double>(q) / kPow10Double[-exp10];
    // Rounding that double to single precision gives the correctly rounded
    // float unless the double sits exactly on a point halfway between two
    // floats (the true value may lie on either side) or in the subnormal
    // range, where the halfway points are elsewhere.
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    if (d >= 0x1p-126 && (bits & 0x1FFFFFFF) != 0x10000000)
      return std::bit_cast<uint32_t>(static_cast<float>(d)) == abs_bits;
  }
  char text[48];
  auto digits = std::to_chars(text, text + 40, q);  // q has at most 20 digits
  if (digits.ec != std::errc()) return false;
  char* end = digits.ptr;
  *end++ = 'e';
  end = std::to_chars(end, text + sizeof text, exp10).ptr;
  float f = 0;
  auto result = std::from_chars(text, end, f);
  return result.ec == std::errc() && std::bit_cast<uint32_t>(f) == abs_bits;
}

// Writes the decimal digits of q (< 10^19) ending at `end`; returns the first.
inline char* WriteDigitsBackward(uint64_t q, char* end) {
  while (q >= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (q % 100)], 2);
    q /= 100;
  }
  if (q >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * q], 2);
  } else {
    *--end = static_cast<char>('0' + q);
  }
  return end;
}

// Lays out |x| ~ q * 10^exp10 (q has at most p digits, p <= 15) as float
// text at `o` (which has kFloatTextRoom bytes of room); returns the end.
// Fixed notation for decimal exponents -3..p, scientific otherwise.
// Runs of digits and zeros are moved with fixed 16-byte copies into a buffer
// with room to spare and only the pointer advances by the real length, which
// keeps small variable-length copy calls off this path.
// `digits` holds m significant digits (the last nonzero) with 16 readable
// bytes; |x| = 0.d1...dm * 10^e.
inline char* WriteLayoutDigits(char* o, bool negative, const char* digits, int m, int e, int p, char separator) {
  static constexpr char kZeros[16] = {'0', '0', '0', '0', '0', '0', '0', '0',
                                      '0', '0', '0', '0', '0', '0', '0', '0'};
  *o = '-';
  o += negative;
  if (e >= -3 && e <= p) {
    if (e <= 0) {
      o[0] = '0';
      o[1] = separator;
      std::memcpy(o + 2, kZeros, 4);
      o += 2 - e;
      std::memcpy(o, digits, 16);
      o += m;
    } else if (m <= e) {
      std::memcpy(o, digits, 16);
      o += m;
      std::memcpy(o, kZeros, 16);
      o += e - m;
    } else {
      std::memcpy(o, digits, 16);
      o += e;
      *o++ = separator;
      std::memcpy(o, digits + e, 16);
      o += m - e;
    }
  } else {
    o[0] = digits[0];
    o[1] = separator;
    std::memcpy(o + 2, digits + 1, 16);
    o += m > 1 ? m + 1 : 1;
    *o++ = 'E';
    int exponent = e - 1;  // |exponent| <= 45 for floats
    *o = '-';
    o += exponent < 0;
    if (exponent < 0) exponent = -exponent;
    if (exponent >= 10) {
      std::memcpy(o, &kDigitPairs[2 * exponent], 2);
      o += 2;
    } else {
      *o++ = static_cast<char>('0' + exponent);
    }
  }
  return o;
}

inline char* WriteLayout(char* o, bool negative, uint64_t q, int exp10, int p, char separator) {
  while (q % 10 == 0) {
    q /= 10;
    ++exp10;
  }
  char digit_buffer[40];
  char* const digits_end = digit_buffer + 20;
  char* digits = WriteDigitsBackward(q, digits_end);
  const int m = static_cast<int>(digits_end - digits);
  return WriteLayoutDigits(o, negative, digits, m, exp10 + m, p, separator);
}

// The eight decimal digits of v < 10^8 as the bytes of a little-endian word,
// most significant digit first, each byte 0..9: split into halves of four
// digits, then pairs, then digits, all lanes at once (the multiplications by
// 10486 / 2^20 and 103 / 2^10 are exact divisions by 100 and 10 in range).
inline uint64_t EightDigitLanes(uint32_t v) {
  const uint64_t abcd = v / 10000, efgh = v % 10000;
  const uint64_t abcd_efgh = abcd | (efgh << 32);
  const uint64_t ab_ef = ((abcd_efgh * 10486) >> 20) & 0x0000007F0000007Full;
  const uint64_t ab_cd_ef_gh = ab_ef | ((abcd_efgh - ab_ef * 100) << 16);
  const uint64_t a_c_e_g = ((ab_cd_ef_gh * 103) >> 10) & 0x000F000F000F000Full;
  return a_c_e_g | ((ab_cd_ef_gh - a_c_e_g * 10) << 8);
}

// The layout of a 7-digit q (10^6 <= q < 10^7) at precision 7, the text of
// nearly every value: the digits come from one word, the trailing zeros are
// counted from its top bytes, with no loop over digits.
inline char* WriteLayout7(char* o, bool negative, uint32_t q, int exp10, char separator) {
  const uint64_t lanes = EightDigitLanes(q);  // byte 0 is the leading 0
  const int trailing_zeros = __builtin_clzll(lanes) / 8;
  char digit_buffer[32];
  const uint64_t text = lanes + 0x3030303030303030ull;
  std::memcpy(digit_buffer, &text, 8);
  std::memset(digit_buffer + 8, '0', 16);
  return WriteLayoutDigits(o, negative, digit_buffer + 1, 7 - trailing_zeros, exp10 + 7, 7, separator);
}

// The fixed-precision texts need the mantissa and binary exponent.
struct FloatParts {
  bool negative;
  uint32_t abs_bits;
  uint32_t m;  // |x| = m * 2^k
  int k;
};

inline FloatParts Decompose(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  FloatParts parts;
  parts.negative = (bits >> 31) != 0;
  parts.abs_bits = bits & 0x7FFFFFFF;
  const uint32_t exponent_field = parts.abs_bits >> 23;
  const uint32_t fraction = parts.abs_bits & 0x7FFFFF;
  if (exponent_field == 0) {
    parts.m = fraction;
    parts.k = -149;
  } else {
    parts.m = fraction | 0x800000;
    parts.k = static_cast<int>(exponent_field) - 150;
  }
  return parts;
}

// "NAN", "INF", "-INF" and the zeros, written at `o`; null for every other
// value.
inline char* WriteSpecial(char* o, float x, bool full_precision) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const uint32_t abs_bits = bits & 0x7FFFFFFF;
  const char* word;
  if (abs_bits >= 0x7F800000)
    word = abs_bits > 0x7F800000 ? "NAN" : bits >> 31 ? "-INF" : "INF";
  else if (abs_bits == 0)
    word = full_precision && bits == 0x80000000 ? "-0" : "0";
  else
    return nullptr;
  const size_t length = std::strlen(word);
  std::memcpy(o, word, length);
  return o + length;
}

// ---- Reading --------------------------------------------------------------

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- Decimal separator ------------------------------------------------------

char DecimalSeparator() {
  char separator = g_decimal_separator.load(std::memory_order_relaxed);
  if (separator == 0) {
    InitDecimalSeparatorFromEnvironment();
    separator = g_decimal_separator.load(std::memory_order_relaxed);
  }
  return separator;
}

void SetDecimalSeparator(char separator) { g_decimal_separator = separator ? separator : '.'; }

void InitDecimalSeparatorFromEnvironment() {
  // The user's number format (the environment's locale on POSIX systems, the
  // regional settings on Windows). A separator that is not one ASCII
  // character cannot stand in 8-bit float text; keep the full stop then.
  const char point = SystemDecimalSeparator();
  g_decimal_separator = point != 0 && static_cast<unsigned char>(point) < 0x80 ? point : '.';
}

// ---- Writing ----------------------------------------------------------------

char* WriteFloatText(char* o, float x, bool full_precision) {
  if (char* end = WriteSpecial(o, x, full_precision)) return end;
  const FloatParts parts = Decompose(x);
  const char separator = DecimalSeparator();

  if (!full_precision) {
    const Scaled eight = ScaleToDigits(parts.m, parts.k, 8);
    const Scaled seven = RoundTo(eight, 8, 7);
    return WriteLayout7(o, parts.negative, static_cast<uint32_t>(seven.q), seven.exp10, separator);
  }

  // The shortest of precisions 7, 8 and 9 that reads back; 9 always does.
  const Scaled ten = ScaleToDigits(parts.m, parts.k, 10);
  const Scaled seven = RoundTo(ten, 10, 7);
  if (ReadsBackTo(seven.q, seven.exp10, parts.abs_bits))
    return WriteLayout7(o, parts.negative, static_cast<uint32_t>(seven.q), seven.exp10, separator);
  const Scaled eight = RoundTo(ten, 10, 8);
  if (ReadsBackTo(eight.q, eight.exp10, parts.abs_bits))
    return WriteLayout(o, parts.negative, eight.q, eight.exp10, 8, separator);
  const Scaled nine = RoundTo(ten, 10, 9);
  return WriteLayout(o, parts.negative, nine.q, nine.exp10, 9, separator);
}

void AppendFloatText(std::string& out, float x, bool full_precision) {
  char text[kFloatTextRoom];
  out.append(text, static_cast<size_t>(WriteFloatText(text, x, full_precision) - text));
}

std::string FormatFloatValue(float x, bool full_precision) {
  std::string text;
  AppendFloatText(text, x, full_precision);
  return text;
}

void AppendFloatTextWithPrecision(std::string& out, float x, int precision) {
  char text[kFloatTextRoom];
  char* end = WriteSpecial(text, x, false);
  if (!end) {
    precision = std::clamp(precision, 1, 15);
    const FloatParts parts = Decompose(x);
    const int have = std::max(precision + 1, 8);
    const Scaled scaled = ScaleToDigits(parts.m, parts.k, have);
    const Scaled rounded = RoundTo(scaled, have, precision);
    end = WriteLayout(text, parts.negative, rounded.q, rounded.exp10, precision, DecimalSeparator());
  }
  out.append(text, static_cast<size_t>(end - text));
}

// ---- Reading ----------------------------------------------------------------

namespace {

// The characters that stand for the decimal point: the first full stop or
// comma of a text is the system's separator, and the system's own stands
// for itself.
inline bool IsPoint(char c, char separator) { return c == '.' || c == ',' || c == separator; }

// A decimal number at `p` (digits with at most one decimal point written
// `point`, an optional exponent), read by fast_float, which rounds correctly
// (ties to even) for any number of digits and any exponent and reads no byte
// at or past `end`. The caller has taken the sign and made sure a digit or
// the point comes first, so fast_float's own words ("nan", "inf") never
// reach it. Null when nothing converts.
inline const char* ReadUnsignedDecimal(const char* p, const char* end, char point, float& value) {
  const fast_float::parse_options options{fast_float::chars_format::general, point};
  const fast_float::from_chars_result result = fast_float::from_chars_advanced(p, end, value, options);
  return result.ec == std::errc() ? result.ptr : nullptr;
}

// The point of a decimal at `p`: the first point character after its
// leading digits, or the full stop when there is none.
inline char PointOf(const char* p, const char* end, char separator) {
  while (p < end && IsDigit(*p)) ++p;
  return p < end && IsPoint(*p, separator) ? *p : '.';
}

}  // namespace

// Appends the run of decimal digits at `p` to `w` (w * 10^n + digits) and
// returns the end of the run. Eight bytes are tested at once while eight
// remain before `end`; only bytes before `end` are read.
static inline const char* ReadDigitRun(const char* p, const char* end, uint64_t& w) {
  while (end - p >= 8) {
    const uint64_t t = DigitLanes(p);
    const int n = LeadingDigitLanes(t);
    if (n == 8) {
      w = w * 100000000 + EightDigitValue(t);
      p += 8;
      continue;
    }
    if (n > 0) w = w * kPow10[n] + EightDigitValue(t << (64 - 8 * n));
    return p + n;
  }
  while (p < end && IsDigit(*p)) w = w * 10 + static_cast<uint64_t>(*p++ - '0');
  return p;
}

// The float of a plain decimal's digits: `w` the number they write,
// `count` how many there are, `fraction` how many follow the point. False
// unless one exact double division decides it (the general reading takes
// the rest): at most 19 digits, 22 after the point, a value below 2^53 (so
// it and the power of ten are exact doubles, and the division rounds
// correctly), and a double that is neither a halfway point between floats
// nor below the normal range (where rounding twice could differ).
static inline bool FloatOfDigits(uint64_t w, int count, int fraction, bool negative, float& value) {
  if (count == 0 || count > 19 || fraction > 22 || w >= (1ull << 53)) return false;
  if (w == 0) {
    value = negative ? -0.0f : 0.0f;
    return true;
  }
  const double d = static_cast<double>(w) / kPow10Double[fraction];
  const uint64_t bits = std::bit_cast<uint64_t>(d);
  if (d < 0x1p-126 || (bits & 0x1FFFFFFF) == 0x10000000) return false;
  const float f = static_cast<float>(d);
  value = negative ? -f : f;
  return true;
}

// The shape of nearly every float text in an archive: an optional minus,
// digits with at most one decimal point, no exponent, at most 19 digits.
// Reads from `at` up to the first character that cannot continue that shape;
// when the digits read have the shape and one exact double division decides
// the float, moves `at` there, sets `value` and returns true. Otherwise it
// returns false and changes neither (the general reading handles those).
// For texts that stop at their end, the general reading gives the same
// result, only slower.
bool ReadPlainFloatPrefix(const char*& at, const char* end, float& value) {
  const char separator = DecimalSeparator();
  const char* p = at;
  const bool negative = p < end && *p == '-';
  p += negative;
  uint64_t w = 0;  // wraps for long texts, which the digit count turns away
  const char* digits_begin = p;
  p = ReadDigitRun(p, end, w);
  int count = static_cast<int>(p - digits_begin);
  int fraction = 0;
  if (p < end && IsPoint(*p, separator)) {
    const char* fraction_begin = ++p;
    p = ReadDigitRun(p, end, w);
    fraction = static_cast<int>(p - fraction_begin);
    count += fraction;
  }
  if (!FloatOfDigits(w, count, fraction, negative, value)) return false;
  at = p;
  return true;
}

// Blank lanes (bytes up to ' ') of a word, each marked by its top bit. Exact
// in every lane: with the top bit set first, subtracting 0x21 borrows across
// no lane, and lanes of 0x80 and above are no blanks.
static inline uint64_t BlankLanes(uint64_t word) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  return ~((word | kHigh) - 0x2121212121212121ull) & ~word & kHigh;
}

// Each token's end is found first, from the blanks among its sixteen bytes,
// and only then are its digits read: the next token's place waits for
// nothing but that search, so the reading of several tokens overlaps.
size_t ReadShortFloats(const char*& at, const char* end, char separator, float* values, size_t room) {
  const char* p = at;
  size_t n = 0;
  for (; n < room && end - p >= static_cast<ptrdiff_t>(kShortFloatWindow); ++n) {
    uint64_t w0, w1;
    std::memcpy(&w0, p, 8);
    std::memcpy(&w1, p + 8, 8);
    const uint64_t blanks0 = BlankLanes(w0), blanks1 = BlankLanes(w1);
    if ((blanks0 | blanks1) == 0) break;  // a token of sixteen bytes or more
    const int length = blanks0 ? __builtin_ctzll(blanks0) / 8 : 8 + __builtin_ctzll(blanks1) / 8;
    const char* token_end = p + length;
    if (length == 0) break;  // blanks before the token: the caller skips them

    const bool negative = *p == '-';
    const char* q = p + negative;
    const uint64_t whole_lanes = DigitLanes(q);
    const int whole = LeadingDigitLanes(whole_lanes);  // eight at most: more are followed by no point
    uint64_t w = whole > 0 ? EightDigitValue(whole_lanes << (64 - 8 * whole)) : 0;
    q += whole;
    int fraction = 0;
    if (q != token_end) {
      if (!IsPoint(*q, separator)) break;
      const uint64_t fraction_lanes = DigitLanes(++q);
      fraction = LeadingDigitLanes(fraction_lanes);
      if (q + fraction != token_end) break;
      if (fraction > 0) w = w * kPow10[fraction] + EightDigitValue(fraction_lanes << (64 - 8 * fraction));
    }
    if (!FloatOfDigits(w, whole + fraction, fraction, negative, values[n])) break;
    p = token_end + 1;
    while (p < end && IsBlank(*p)) ++p;
  }
  at = p;
  return n;
}

float ParseFloatValue(std::string_view text, bool* converted) {
  if (converted) *converted = true;
  auto unconverted = [converted] {
    if (converted) *converted = false;
    return 0.0f;
  };
  const char separator = DecimalSeparator();
  const char* p = text.data();
  const char* end = p + text.size();
  // Whether the fast reading took the text is its answer, never where it
  // stands: an empty text may have no data at all, so its start and its end
  // are both the null pointer.
  const char* stop = p;
  if (float plain; ReadPlainFloatPrefix(stop, end, plain) && stop == end) return plain;

  // What the rule adds to a plain decimal: blanks at both ends, a plus
  // sign, the words NAN and INF.
  while (p < end && *p == ' ') ++p;
  while (end > p && end[-1] == ' ') --end;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (p == end) return unconverted();
  if (!IsDigit(*p) && !IsPoint(*p, separator)) {
    std::string_view word(p, static_cast<size_t>(end - p));
    if (EqualsIgnoringCase(word, "nan")) return std::numeric_limits<float>::quiet_NaN();
    if (EqualsIgnoringCase(word, "inf"))
      return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return unconverted();
  }
  // The first point character is the decimal point; a second one (of any
  // kind) leaves the text unconverted, as anything else after the number.
  float magnitude = 0;
  if (ReadUnsignedDecimal(p, end, PointOf(p, end, separator), magnitude) != end) return unconverted();
  return negative ? -magnitude : magnitude;
}

}  // namespace quarvel
