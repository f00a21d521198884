// Float text against an exact oracle.
//
// The oracle works on the exact decimal expansion of the float (every float
// is m * 2^k, a finite decimal) held as a digit string, rounds it to p
// significant digits with halves away from zero by hand, and lays the digits
// out by the fixed/scientific rules. It shares no code with the formatter.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scheme/ValueCodec.h"
#include "support/FloatTextReference.h"
#include "platform/Sanitizer.h"

namespace quarvel {
namespace {

constexpr int kSweepScale = kAddressSanitizer ? 8 : 1;  // sanitized builds run the sweeps thinner

float FromBits(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// The exact decimal digits of |x| (x finite, nonzero): |x| = 0.digits * 10^point.
struct ExactDecimal {
  std::string digits;
  int point;
};

ExactDecimal ExactValue(float x) {
  const uint32_t bits = Bits(x) & 0x7FFFFFFF;
  uint32_t m = bits & 0x7FFFFF;
  int k = -149;
  if (bits >> 23) {
    m |= 0x800000;
    k = static_cast<int>(bits >> 23) - 150;
  }
  // m * 2^k = m * 2^k (k >= 0) or m * 5^-k / 10^-k, in base-10^9 limbs.
  std::vector<uint64_t> limbs = {m};
  auto multiply = [&](uint64_t factor) {
    uint64_t carry = 0;
    for (auto& limb : limbs) {
      uint64_t v = limb * factor + carry;
      limb = v % 1000000000;
      carry = v / 1000000000;
    }
    if (carry) limbs.push_back(carry);
  };
  int fraction_digits = 0;
  for (int i = 0; i < std::abs(k); ++i) multiply(k > 0 ? 2 : 5);
  if (k < 0) fraction_digits = -k;
  std::string s = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    std::string part = std::to_string(limbs[i]);
    s += std::string(9 - part.size(), '0') + part;
  }
  ExactDecimal d{s, static_cast<int>(s.size()) - fraction_digits};
  while (d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string OracleText(float x, int p) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return "0";
  ExactDecimal d = ExactValue(x);
  std::string digits = d.digits;
  int e = d.point;
  if (static_cast<int>(digits.size()) > p) {
    const bool up = digits[p] >= '5';  // halves away from zero
    digits.resize(p);
    if (up) {
      int i = p - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++e;
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int m = static_cast<int>(digits.size());
  std::string out = x < 0 ? "-" : "";
  if (e >= -3 && e <= p) {
    if (e <= 0) {
      out += "0." + std::string(-e, '0') + digits;
    } else if (m <= e) {
      out += digits + std::string(e - m, '0');
    } else {
      out += digits.substr(0, e) + "." + digits.substr(e);
    }
  } else {
    out += digits.substr(0, 1);
    if (m > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(e - 1);
  }
  return out;
}

std::string WithPrecision(float x, int p) {
  std::string text;
  AppendFloatTextWithPrecision(text, x, p);
  return text;
}

// The full-precision mode exactly as defined: the precision-7 text ("-0"
// for negative zero); then for p = 8..15 keep the current text if it reads
// back to the same bits, otherwise take the text for precision p.
std::string FullPrecisionByDefinition(float x) {
  std::string text = Bits(x) == 0x80000000 ? "-0" : WithPrecision(x, 7);
  for (int p = 8; p <= 15; ++p) {
    if (Bits(ParseFloatValue(text)) == Bits(x)) return text;
    text = WithPrecision(x, p);
  }
  return text;
}

class FloatTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDecimalSeparator('.'); }
  void TearDown() override { SetDecimalSeparator('.'); }
};

TEST_F(FloatTextTest, Examples) {
  struct Case {
    float x;
    const char* normal;
    const char* full;
  };
  const Case cases[] = {
      {1.0f, "1", "1"},
      {0.5f, "0.5", "0.5"},
      {0.1f, "0.1", "0.1"},
      {1234567.0f, "1234567", "1234567"},
      {12345678.0f, "1.234568E7", "12345678"},
      {0.0001f, "0.0001", "0.0001"},
      {0.00001f, "1E-5", "1E-5"},
      {-2.5f, "-2.5", "-2.5"},
      {16777216.0f, "1.677722E7", "16777216"},
      {1048576.5f, "1048577", "1048576.5"},  // a tie: printf would give 1048576
      {10000005.0f, "1.000001E7", "10000005"},
      {0.0f, "0", "0"},
      {-0.0f, "0", "-0"},
      {std::numeric_limits<float>::infinity(), "INF", "INF"},
      {-std::numeric_limits<float>::infinity(), "-INF", "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), "NAN", "NAN"},
      {FromBits(0xFFC00001), "NAN", "NAN"},
      {std::numeric_limits<float>::max(), "3.402823E38", "3.4028235E38"},
      {std::numeric_limits<float>::min(), "1.175494E-38", "1.1754944E-38"},
      {std::numeric_limits<float>::denorm_min(), "1.401298E-45", "1.401298E-45"},
      {9999999.0f, "9999999", "9999999"},
      {7999999.5f, "8000000", "7999999.5"},  // a tie that carries
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloatValue(c.x, false), c.normal) << std::hexfloat << c.x;
    EXPECT_EQ(FormatFloatValue(c.x, true), c.full) << std::hexfloat << c.x;
  }
  EXPECT_EQ(Bits(0.1f), 0x3DCCCCCDu);
}

TEST_F(FloatTextTest, SeparatorIsTheSystemsOnWritingEitherIsReadBack) {
  SetDecimalSeparator(',');
  EXPECT_EQ(FormatFloatValue(-2.5f, false), "-2,5");
  EXPECT_EQ(FormatFloatValue(12345678.0f, false), "1,234568E7");
  EXPECT_EQ(ParseFloatValue("1,5"), 1.5f);
  EXPECT_EQ(ParseFloatValue("1.5"), 1.5f);
  EXPECT_EQ(ParseFloatValue("1,234.5"), 0.0f);
  EXPECT_EQ(ParseFloatValue("1.234,5"), 0.0f);
  SetDecimalSeparator('.');
  EXPECT_EQ(ParseFloatValue("1,5"), 1.5f);
  EXPECT_EQ(ParseFloatValue("1,234.5"), 0.0f);
}

#ifndef _WIN32
// POSIX only: Windows takes the separator from the regional settings, not
// from the environment (PlatformNumbers tests that path).
TEST_F(FloatTextTest, SeparatorFromTheCLocaleIsAFullStop) {
  const char* saved = std::getenv("LC_ALL");
  std::string saved_value = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  SetDecimalSeparator(',');
  InitDecimalSeparatorFromEnvironment();
  EXPECT_EQ(DecimalSeparator(), '.');
  if (saved)
    setenv("LC_ALL", saved_value.c_str(), 1);
  else
    unsetenv("LC_ALL");
}
#endif

TEST_F(FloatTextTest, Reading) {
  struct Case {
    const char* text;
    uint32_t bits;
  };
  const Case cases[] = {
      {"1.5", Bits(1.5f)},
      {"  -2.5  ", Bits(-2.5f)},
      {"+3", Bits(3.0f)},
      {".5", Bits(0.5f)},
      {"5.", Bits(5.0f)},
      {"1E-5", Bits(1e-5f)},
      {"1e+3", Bits(1000.0f)},
      {"-0", 0x80000000},
      {"0.000", 0},
      {"16777217", Bits(16777216.0f)},  // halfway: ties to even
      {"16777219", Bits(16777220.0f)},
      {"1.00000005960464477539062500001", 0x3F800001},  // just above halfway
      {"1.000000059604644775390625", 0x3F800000},       // exactly halfway
      {"3.40282356779733661637539395458142568447e38", 0x7F7FFFFF},
      {"1e39", 0x7F800000},
      {"-1e39", 0xFF800000},
      {"1e-50", 0},
      {"-1e-50", 0x80000000},
      {"1.4e-45", 1},
      {"0.000000000000000000000000000000000000000000000700649232162408535461864791644958065640130970938257885878534141944895541342930300743319094181060791015625000001",
       1},
      {"NAN", 0x7FC00000},
      {"nan", 0x7FC00000},
      {"INF", 0x7F800000},
      {"-inf", 0xFF800000},
      {"", 0},
      {"abc", 0},
      {"1e", 0},
      {"1 2", 0},
      {"0x10", 0},
      {"1..5", 0},
      {"--1", 0},
      {"\t1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Bits(ParseFloatValue(c.text)), c.bits) << '"' << c.text << '"';
}

// An attribute left out is an empty text without data: its start and end
// are both null, which a "nothing read" position must not be mistaken for.
TEST_F(FloatTextTest, AnEmptyTextWithoutDataReadsAsZeroAndUnconverted) {
  bool converted = true;
  EXPECT_EQ(Bits(ParseFloatValue(std::string_view(), &converted)), 0u);
  EXPECT_FALSE(converted);

  // The fast reading answers whether it read; when it did not, it leaves the
  // position and the value as they were.
  struct Case {
    std::string_view text;
    bool reads;
    size_t stop;
    float value;
  };
  const Case cases[] = {
      {std::string_view(), false, 0, 0}, {"", false, 0, 0},         {"-", false, 0, 0},
      {"x1", false, 0, 0},               {"1e5", true, 1, 1.0f},    {"-2.5 7", true, 4, -2.5f},
      {".", false, 0, 0},                {"0.0,", true, 3, 0.0f},   {"12345678901234567890", false, 0, 0},
  };
  for (const Case& c : cases) {
    const char* at = c.text.data();
    float value = 42.0f;
    EXPECT_EQ(ReadPlainFloatPrefix(at, c.text.data() + c.text.size(), value), c.reads) << '"' << c.text << '"';
    EXPECT_EQ(at, c.text.data() + (c.reads ? c.stop : 0)) << '"' << c.text << '"';
    EXPECT_EQ(Bits(value), Bits(c.reads ? c.value : 42.0f)) << '"' << c.text << '"';
  }
}

TEST_F(FloatTextTest, ReadingRoundsLikeTheCLibrary) {
  // glibc's strtof rounds correctly; random decimals of every length and
  // exponent, on and off the fast path.
  std::mt19937_64 rng(11);
  const int n = 400000 / kSweepScale;
  for (int i = 0; i < n; ++i) {
    const int digits = 1 + static_cast<int>(rng() % 24);
    std::string text;
    for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + rng() % 10);
    if (rng() % 2) text.insert(rng() % (text.size() + 1), ".");
    text += "e" + std::to_string(static_cast<int>(rng() % 100) - 60);
    if (rng() % 2) text.insert(0, "-");
    ASSERT_EQ(Bits(ParseFloatValue(text)), Bits(std::strtof(text.c_str(), nullptr))) << text;
  }
}

// Floats at which rounding is hardest: exact ties at 7 and 8 digits (x * 10^s
// ends in exactly ...5), powers of two and ten, the ends of the range.
std::vector<float> HardFloats() {
  std::vector<float> v;
  for (int j = 0; j <= 3; ++j) {
    const double scale = std::ldexp(1.0, -j);
    for (uint64_t lo : {10000000ull, 100000000ull}) {
      // K * 2^-j with K * 5^j of 8 or 9 digits: exactly halfway at 7 or 8.
      uint64_t pow5 = 1;
      for (int i = 0; i < j; ++i) pow5 *= 5;
      for (uint64_t k = lo / pow5 | 1, count = 0; k < (1u << 24) && count < 300; k += 2 * 137, ++count)
        if ((k * pow5) % 10 == 5) v.push_back(static_cast<float>(static_cast<double>(k) * scale));
    }
  }
  for (int e = -149; e <= 127; ++e) v.push_back(std::ldexp(1.0f, e));
  for (int e = -45; e <= 38; ++e) {
    float f = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
    for (int d = -2; d <= 2; ++d) v.push_back(FromBits(Bits(f) + d));
  }
  for (uint32_t bits : {0x00000001u, 0x00000002u, 0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu, 0x7F7FFFFEu,
                        0x3F7FFFFFu, 0x4B7FFFFFu, 0x4B189680u})
    v.push_back(FromBits(bits));
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  return v;
}

TEST_F(FloatTextTest, EveryPrecisionMatchesTheOracle) {
  std::vector<float> values = HardFloats();
  std::mt19937 rng(13);
  for (int i = 0; i < 60000 / kSweepScale; ++i) values.push_back(FromBits(rng()));
  for (int i = 0; i < 20000 / kSweepScale; ++i)
    values.push_back(std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng));
  for (float x : values) {
    for (int p = 7; p <= 15; ++p) ASSERT_EQ(WithPrecision(x, p), OracleText(x, p)) << std::hexfloat << x << " p=" << p;
    for (int p : {1, 3, 6}) ASSERT_EQ(WithPrecision(x, p), OracleText(x, p)) << std::hexfloat << x << " p=" << p;
    ASSERT_EQ(FormatFloatValue(x, false), OracleText(x, 7)) << std::hexfloat << x;
  }
}

TEST_F(FloatTextTest, FullPrecisionEqualsItsDefinitionAndReadsBack) {
  // The definition formats and reads back up to nine times; the mode itself
  // finds the precision directly. Millions of random bit patterns, plus
  // values of everyday magnitudes and the hard cases.
  std::mt19937 rng(17);
  std::vector<float> hard = HardFloats();
  const int random_patterns = 3000000 / kSweepScale;
  const int everyday = 1000000 / kSweepScale;
  auto check = [](float x) {
    const std::string text = FormatFloatValue(x, true);
    ASSERT_EQ(text, FullPrecisionByDefinition(x)) << std::hexfloat << x;
    // The archive's 7-digit text has its own digit writer; the general one
    // checks it on the same millions of values.
    ASSERT_EQ(FormatFloatValue(x, false), WithPrecision(x, 7)) << std::hexfloat << x;
    if (!std::isnan(x)) {
      ASSERT_EQ(Bits(ParseFloatValue(text)), Bits(x)) << text;
      ASSERT_EQ(Bits(std::strtof(text.c_str(), nullptr)), Bits(x)) << text;
    }
  };
  for (float x : hard) check(x);
  for (int i = 0; i < random_patterns; ++i) check(FromBits(rng()));
  for (int i = 0; i < everyday; ++i) check(std::uniform_real_distribution<float>(-100.0f, 100.0f)(rng));
}

TEST_F(FloatTextTest, SampledPatternsMatchTheToCharsReference) {
  // A sample of what bench/float/FloatTextExhaustive.cpp checks for every
  // bit pattern: both texts against the reference made from std::to_chars,
  // and reading them back against strtof.
  std::mt19937 rng(19);
  std::vector<float> values = HardFloats();
  for (int i = 0; i < 1000000 / kSweepScale; ++i) values.push_back(FromBits(rng()));
  for (float x : values) {
    const std::string seven = FormatFloatValue(x, false);
    const std::string full = FormatFloatValue(x, true);
    ASSERT_EQ(seven, testing::ReferenceFloatText(x, 7)) << std::hexfloat << x;
    ASSERT_EQ(full, testing::ReferenceFullPrecisionText(x)) << std::hexfloat << x;
    if (std::isnan(x)) continue;
    ASSERT_EQ(Bits(ParseFloatValue(seven)), Bits(std::strtof(seven.c_str(), nullptr))) << seven;
    ASSERT_EQ(Bits(ParseFloatValue(full)), Bits(x)) << full;
  }
}

}  // namespace
}  // namespace quarvel
