/*
 * Checks Base64 encoding and decoding in both directions. Encoder output is compared with a second
 * encoder written here, so a mistake shared by the library's two directions cannot hide behind a
 * successful round trip. The other tests use known texts or disturb encoded ones with noise, line
 * breaks, joins and cut-off ends. Each random test seeds its own mt19937 with a constant, so a
 * failing input comes back on every run.
 */
#include "util/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quarvel {
namespace {

// An independent encoder: bit by bit, six at a time, padding afterwards.
std::string ReferenceEncode(const ByteBuffer& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (uint8_t b : bytes) {
    // The buffer is never cleared: old bits shift out at the top and the mask below picks six. At
    // most 4 bits wait here, so no more than 12 are pending.
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 6) {
      out += alphabet[(buffer >> (bits - 6)) & 63];
      bits -= 6;
    }
  }
  // Left-over bits move to the top of a last digit, zeros below. For 'M' (01001101) the loop emits
  // 010011, "T"; the remaining 01 becomes 010000, "Q", and padding gives "TQ==".
  if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

ByteBuffer RandomBytes(std::mt19937& rng, size_t n) {
  ByteBuffer v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

ByteBuffer Decode(std::string_view text) {
  ByteBuffer out;
  Base64DecodeText(text, out);
  return out;
}

TEST(Base64Test, EncodesLikeAnIndependentEncoderAndDecodesBack) {
  std::mt19937 rng(7);
  // Every length up to 20, then steps of 37; as 37 leaves 1 when divided by 3, the larger lengths
  // still cycle through all three padding cases.
  for (size_t n = 0; n <= 1100; n += (n < 20 ? 1 : 37)) {
    auto bytes = RandomBytes(rng, n);
    std::string text = Base64EncodeBytes(bytes);
    ASSERT_EQ(text, ReferenceEncode(bytes)) << n;
    ASSERT_EQ(Decode(text), bytes) << n;
  }
}

TEST(Base64Test, BlockOf511BytesIsOneLineEndingInTwoPads) {
  std::mt19937 rng(1);
  auto bytes = RandomBytes(rng, 511);
  std::string text = Base64EncodeBytes(bytes);
  // 511 is 170 * 3 + 1, so 171 groups of 4 characters, the last holding one byte.
  EXPECT_EQ(text.size(), 684u);
  EXPECT_EQ(text.substr(682), "==");
  // The first hit being the first pad shows that no line break comes before it.
  EXPECT_EQ(text.find_first_of("\r\n="), 682u);
}

TEST(Base64Test, SmallBlocksAndEmpty) {
  EXPECT_EQ(Base64EncodeBytes(ByteBuffer{}), "");
  EXPECT_EQ(Base64EncodeBytes(ByteBuffer{'M'}), "TQ==");
  EXPECT_EQ(Base64EncodeBytes(ByteBuffer{'M', 'a'}), "TWE=");
  EXPECT_EQ(Base64EncodeBytes(ByteBuffer{'M', 'a', 'n'}), "TWFu");
  EXPECT_TRUE(Decode("").empty());
  EXPECT_TRUE(Decode(" \r\n\t").empty());
}

TEST(Base64Test, AppendsToWhatTheOutputAlreadyHolds) {
  std::string text = "prefix:";
  Base64EncodeBytes(ByteBuffer{'M', 'a'}, text);
  EXPECT_EQ(text, "prefix:TWE=");

  ByteBuffer out = {9, 8};
  Base64DecodeText("TWFu", out);
  EXPECT_EQ(out, (ByteBuffer{9, 8, 'M', 'a', 'n'}));
}

TEST(Base64Test, IgnoresEverythingOutsideTheAlphabetWherever) {
  std::mt19937 rng(3);
  // "=" is left out because it ends a group and would change the result.
  const char noise[] = {' ', '\t', '\r', '\n', '\x80', '\xff', '*', '-', '_', '\0'};
  for (size_t n : {1u, 2u, 3u, 10u, 100u, 511u}) {
    auto bytes = RandomBytes(rng, n);
    std::string clean = Base64EncodeBytes(bytes);
    std::string noisy = "  \n";
    for (char c : clean) {
      noisy += c;
      while (rng() % 3 == 0) noisy += noise[rng() % sizeof noise];
    }
    noisy += "\r\n ";
    EXPECT_EQ(Decode(noisy), bytes) << n;
  }
}

TEST(Base64Test, WrappedTextDecodesLikeOneLine) {
  std::mt19937 rng(5);
  auto bytes = RandomBytes(rng, 1000);
  std::string line = Base64EncodeBytes(bytes);
  std::string wrapped;
  // 76 is a multiple of 4, so the breaks fall between groups.
  for (size_t i = 0; i < line.size(); i += 76) wrapped += line.substr(i, 76) + "\r\n";
  EXPECT_EQ(Decode(wrapped), bytes);
}

TEST(Base64Test, ConcatenatedPaddedTextsDecodeOneAfterTheOther) {
  std::mt19937 rng(9);
  // No multiple of 3 here, so the first text always ends in padding that decoding must continue
  // past.
  for (size_t a : {1u, 2u, 4u, 5u}) {
    for (size_t b : {1u, 2u, 3u, 7u}) {
      auto first = RandomBytes(rng, a), second = RandomBytes(rng, b);
      std::string text = Base64EncodeBytes(first) + "\n" + Base64EncodeBytes(second);
      auto expected = first;
      expected.insert(expected.end(), second.begin(), second.end());
      EXPECT_EQ(Decode(text), expected) << a << "+" << b;
    }
  }
}

TEST(Base64Test, IncompleteFinalGroupDecodesWhatItHolds) {
  EXPECT_EQ(Decode("TWFuTW"), (ByteBuffer{'M', 'a', 'n', 'M'}));
  EXPECT_EQ(Decode("TWFuTWE"), (ByteBuffer{'M', 'a', 'n', 'M', 'a'}));
  // A lone digit carries six bits, too few for a byte, so it adds nothing.
  EXPECT_EQ(Decode("TWFuT"), (ByteBuffer{'M', 'a', 'n'}));
  // A "=" in the third place ends the group whatever stands in the fourth.
  EXPECT_EQ(Decode("TQ=ATWFu"), (ByteBuffer{'M', 'M', 'a', 'n'}));
}

}  // namespace
}  // namespace quarvel
