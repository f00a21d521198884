// The bitmap's sizes, raw pixel chains and box-filter mip levels.
#include "image/Bitmap32.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace quarvel {
namespace {

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

ByteBuffer Counting(size_t n) {
  ByteBuffer bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return bytes;
}

TEST(Bitmap32Size, NegativeSidesCountAsZeroAndNewSizesStartBlank) {
  TBitmap32 bmp;
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.Pixels(), nullptr);
  bmp.SetSize(-5, 3);
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.Height(), 3);
  EXPECT_EQ(bmp.Pixels(), nullptr);

  bmp.SetWidth(2);
  ASSERT_NE(bmp.Pixels(), nullptr);
  EXPECT_EQ(*bmp.PixelAddress(1, 2), 0u);
  *bmp.PixelAddress(1, 2) = 0x12345678;
  EXPECT_EQ(bmp.RowAddress(2)[1], 0x12345678u);
  bmp.SetSize(2, 3);  // the same size keeps the pixels
  EXPECT_EQ(*bmp.PixelAddress(1, 2), 0x12345678u);
  bmp.SetHeight(4);  // a new size starts from zero
  EXPECT_EQ(*bmp.PixelAddress(1, 2), 0u);
}

TEST(Bitmap32Size, ANewTopLevelSizeDropsTheMipLevels) {
  TBitmap32 bmp;
  ASSERT_TRUE(bmp.LoadRaw(Counting(21 * 4), 4, 4, 32, 3));
  ASSERT_EQ(bmp.MipCount(), 2);
  bmp.SetSize(4, 4);
  EXPECT_EQ(bmp.MipCount(), 2);
  bmp.SetSize(8, 4);
  EXPECT_EQ(bmp.MipCount(), 0);
}

TEST(Bitmap32Raw, ChainByteCounts) {
  struct Case {
    int32_t w, h, bpp, levels;
    std::optional<uint64_t> bytes;
  };
  const Case cases[] = {
      {2, 2, 24, 1, 12},
      {2, 2, 24, 0, 12},                 // fewer than one level is the top level alone
      {4, 2, 32, 3, (8 + 2 + 1) * 4},    // levels 2 x 1 and 1 x 1
      {1, 1, 32, 3, 12},                 // every level below a 1 x 1 top is 1 x 1
      {100, 100, 24, 8, (10000 + 2500 + 625 + 144 + 36 + 9 + 1 + 1) * 3},
      {0, 5, 32, 3, (0 + 1 * 2 + 1 * 1) * 4},  // the chain rule lifts a side of 0 to 1
      {1, 1, 32, INT_MAX, uint64_t{INT_MAX} * 4},
      {INT_MAX, INT_MAX, 32, 2, std::nullopt},  // 2^64 and more
      {2, 2, 16, 1, std::nullopt},
      {2, 2, 8, 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RawChainBytes(c.w, c.h, c.bpp, c.levels), c.bytes) << c.w << "x" << c.h << " " << c.bpp << " " << c.levels;
}

TEST(Bitmap32Raw, StoredRowsRunBottomUp) {
  // p0 p1 (first six bytes) are the bottom row, p2 p3 the top row.
  const ByteBuffer raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TBitmap32 bmp;
  ASSERT_TRUE(bmp.LoadRaw(raw, 2, 2, 24, 1));
  EXPECT_EQ(*bmp.PixelAddress(0, 1), Argb(255, 1, 2, 3));
  EXPECT_EQ(*bmp.PixelAddress(1, 1), Argb(255, 4, 5, 6));
  EXPECT_EQ(*bmp.PixelAddress(0, 0), Argb(255, 7, 8, 9));
  EXPECT_EQ(*bmp.PixelAddress(1, 0), Argb(255, 10, 11, 12));
  EXPECT_EQ(bmp.MipCount(), 0);
  ByteBuffer out;
  bmp.SaveRaw(out, 24);
  EXPECT_EQ(out, raw);
  // Read as 32 bits, the fourth byte is alpha.
  ASSERT_TRUE(bmp.LoadRaw(raw, 1, 2, 32, 1));
  EXPECT_EQ(*bmp.PixelAddress(0, 1), Argb(4, 1, 2, 3));
  EXPECT_EQ(*bmp.PixelAddress(0, 0), Argb(8, 5, 6, 7));
}

TEST(Bitmap32Raw, LevelsFollowTheChainRuleAndSaveBackExactly) {
  const ByteBuffer raw = Counting((8 + 2 + 1) * 4);
  TBitmap32 bmp;
  ASSERT_TRUE(bmp.LoadRaw(raw, 4, 2, 32, 3));
  ASSERT_EQ(bmp.MipCount(), 2);
  EXPECT_EQ(bmp.LevelSize(1), (TLevelSize{2, 1}));
  EXPECT_EQ(bmp.LevelSize(2), (TLevelSize{1, 1}));
  // Level 1 starts after the 32 bytes of the top level; level 2 after 40.
  EXPECT_EQ(bmp.Mips(1)[0], Argb(raw[35], raw[32], raw[33], raw[34]));
  EXPECT_EQ(bmp.Mips(1)[1], Argb(raw[39], raw[36], raw[37], raw[38]));
  EXPECT_EQ(bmp.Mips(2)[0], Argb(raw[43], raw[40], raw[41], raw[42]));
  ByteBuffer out = {0xEE};  // saving appends
  bmp.SaveRaw(out, 32);
  ASSERT_EQ(out.size(), raw.size() + 1);
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin() + 1));

  ASSERT_TRUE(bmp.LoadRaw(Counting(9), 1, 1, 24, 3));
  EXPECT_EQ(bmp.MipCount(), 2);
  EXPECT_EQ(bmp.LevelSize(2), (TLevelSize{1, 1}));
  EXPECT_EQ(bmp.Mips(2)[0], Argb(255, 43, 50, 57));  // bytes 6, 7, 8 of the counting pattern
}

TEST(Bitmap32Raw, ShortDataAreRefusedAndExtraBytesIgnored) {
  TBitmap32 bmp;
  ASSERT_TRUE(bmp.LoadRaw(Counting(12), 2, 2, 24, 1));
  const uint32_t before = *bmp.PixelAddress(0, 0);
  EXPECT_FALSE(bmp.LoadRaw(Counting(43), 4, 2, 32, 3));  // one byte short of 44
  EXPECT_FALSE(bmp.LoadRaw(Counting(100), 2, 2, 16, 1));
  EXPECT_EQ(bmp.Width(), 2);
  EXPECT_EQ(*bmp.PixelAddress(0, 0), before);
  // A level count far beyond the data fails without allocating anything.
  EXPECT_FALSE(bmp.LoadRaw(Counting(16), 1, 1, 32, INT_MAX));
  EXPECT_TRUE(bmp.LoadRaw(Counting(50), 4, 2, 32, 3));
  EXPECT_EQ(bmp.MipCount(), 2);
}

TEST(Bitmap32Mips, FullChainLevelCountsAndSizes) {
  TBitmap32 bmp;
  bmp.SetSize(256, 128);
  EXPECT_EQ(bmp.GenerateMips(), 8);
  EXPECT_EQ(bmp.LevelSize(1), (TLevelSize{128, 64}));
  EXPECT_EQ(bmp.LevelSize(7), (TLevelSize{2, 1}));
  EXPECT_EQ(bmp.LevelSize(8), (TLevelSize{1, 1}));

  bmp.SetSize(1, 1);
  EXPECT_EQ(bmp.GenerateMips(), 0);
  bmp.SetSize(0, 0);
  EXPECT_EQ(bmp.GenerateMips(), 0);
  bmp.SetSize(181, 3);  // log2 181 = 7.4998
  EXPECT_EQ(bmp.FullChainMipCount(), 7);
  bmp.SetSize(3, 182);  // log2 182 = 7.5078
  EXPECT_EQ(bmp.FullChainMipCount(), 8);
}

// 100 x 100 gives levels of 50, 25, 12, 6, 3, 1 and 1 pixels square, each
// averaged from the top level over boxes of 2, 4, 8, 16, 33, 100 and 100.
// Red is x and green y, so a level's values show which columns and rows its
// box covered; blue 200 and alpha 255 show the single-precision factor: it is
// exact for the power-of-two boxes and slightly below 1/n for the others.
TEST(Bitmap32Mips, BoxFilterReadsTheTopLevelWithSinglePrecisionFactors) {
  TBitmap32 bmp;
  bmp.SetSize(100, 100);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x) *bmp.PixelAddress(x, y) = Argb(255, static_cast<uint8_t>(x), static_cast<uint8_t>(y), 200);
  ASSERT_EQ(bmp.GenerateMips(), 7);
  const int32_t sides[] = {50, 25, 12, 6, 3, 1, 1};
  for (int32_t level = 1; level <= 7; ++level) EXPECT_EQ(bmp.LevelSize(level), (TLevelSize{sides[level - 1], sides[level - 1]}));

  struct Expected {
    int32_t level, x, y;
    uint32_t pixel;
  };
  const Expected expected[] = {
      {1, 0, 0, Argb(255, 0, 0, 200)},       // (0 + 1) / 2 = 0.5
      {1, 49, 49, Argb(255, 98, 98, 200)},   // (98 + 99) / 2 = 98.5
      {2, 0, 0, Argb(255, 1, 1, 200)},       // 6 / 4
      {4, 5, 5, Argb(255, 87, 87, 200)},     // columns 80..95
      {5, 0, 0, Argb(254, 15, 15, 199)},     // columns 0..32: 33 * 528 * f(1/1089) = 15.99..
      {5, 2, 2, Argb(254, 81, 81, 199)},     // columns 66..98 (99 unused): 89298 * f = 81.99..
      {6, 0, 0, Argb(254, 49, 49, 199)},     // all of them: 495000 * f(1/10000) = 49.49..
      {7, 0, 0, Argb(254, 49, 49, 199)},     // again from the top level, not from level 6
  };
  for (const Expected& e : expected)
    EXPECT_EQ(bmp.Mips(e.level)[e.y * sides[e.level - 1] + e.x], e.pixel) << "level " << e.level;
}

// Levels whose boxes are whole blocks of the level above's boxes take their
// sums from there; the pixels must be those of the rule over the top level,
// for square, wide, tall and non-power-of-two chains alike.
TEST(Bitmap32Mips, EveryLevelIsTheBoxAverageOfTheTopLevel) {
  const TLevelSize tops[] = {{64, 64}, {64, 4}, {4, 64}, {48, 48}, {96, 40}, {100, 100}};
  for (const TLevelSize& top : tops) {
    TBitmap32 bmp;
    bmp.SetSize(top.width, top.height);
    uint32_t seed = 12345;
    for (uint64_t i = 0; i < top.Pixels(); ++i) bmp.Pixels()[i] = seed = seed * 1103515245u + 12345u;
    const int32_t levels = bmp.GenerateMips();
    for (int32_t level = 1; level <= levels; ++level) {
      const TLevelSize size = bmp.LevelSize(level);
      const int32_t bx = top.width / size.width, by = top.height / size.height;
      const double factor = static_cast<float>(1.0 / (bx * by));
      for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x) {
          uint32_t want = 0;
          for (int k = 0; k < 4; ++k) {
            uint64_t sum = 0;
            for (int32_t v = y * by; v < (y + 1) * by; ++v)
              for (int32_t u = x * bx; u < (x + 1) * bx; ++u) sum += (*bmp.PixelAddress(u, v) >> (8 * k)) & 0xFF;
            want |= static_cast<uint32_t>(static_cast<double>(sum) * factor) << (8 * k);
          }
          ASSERT_EQ(bmp.Mips(level)[y * size.width + x], want)
              << top.width << " x " << top.height << " level " << level << " at " << x << "," << y;
        }
    }
  }
}

TEST(Bitmap32Mips, SumsAreTruncatedPerByte) {
  // Red 1, 2, 2, 2: 7 * 0.25 = 1.75 gives 1. The other bytes are averaged on
  // their own, without carries between them.
  TBitmap32 bmp;
  bmp.SetSize(2, 2);
  bmp.Pixels()[0] = Argb(255, 1, 255, 0);
  bmp.Pixels()[1] = Argb(254, 2, 255, 1);
  bmp.Pixels()[2] = Argb(255, 2, 255, 1);
  bmp.Pixels()[3] = Argb(255, 2, 254, 1);
  ASSERT_EQ(bmp.GenerateMips(), 1);
  EXPECT_EQ(bmp.Mips(1)[0], Argb(254, 1, 254, 0));

  // A uniform 5 x 5 box of v gives v - 1: 1/25 in single precision is below 0.04.
  bmp.SetSize(5, 5);
  for (int i = 0; i < 25; ++i) bmp.Pixels()[i] = Argb(255, 100, 7, 1);
  ASSERT_EQ(bmp.GenerateMips(), 2);
  EXPECT_EQ(bmp.Mips(1)[0], Argb(255, 100, 7, 1));  // 2 x 2 boxes: exact
  EXPECT_EQ(bmp.Mips(2)[0], Argb(254, 99, 6, 0));
}

TEST(Bitmap32Mips, ExistingLevelsAreKeptAndOnlyMissingOnesBuilt) {
  // 4 x 4 loaded with its full chain (2 levels): nothing changes, whatever the
  // levels hold.
  const ByteBuffer raw = Counting((16 + 4 + 1) * 4);
  TBitmap32 bmp;
  ASSERT_TRUE(bmp.LoadRaw(raw, 4, 4, 32, 3));
  ByteBuffer before;
  bmp.SaveRaw(before, 32);
  EXPECT_EQ(bmp.GenerateMips(), 2);
  ByteBuffer after;
  bmp.SaveRaw(after, 32);
  EXPECT_EQ(after, before);

  // With one level loaded, level 1 stays as loaded and level 2 is built.
  ASSERT_TRUE(bmp.LoadRaw(raw, 4, 4, 32, 2));
  const uint32_t loaded = bmp.Mips(1)[3];
  EXPECT_EQ(bmp.GenerateMips(), 2);
  EXPECT_EQ(bmp.Mips(1)[3], loaded);
  TBitmap32 fresh;
  ASSERT_TRUE(fresh.LoadRaw(raw, 4, 4, 32, 1));
  fresh.GenerateMips();
  EXPECT_EQ(bmp.Mips(2)[0], fresh.Mips(2)[0]);

  // An explicit count cuts the chain or leaves it short of the full chain.
  EXPECT_EQ(bmp.GenerateMips(1), 1);
  EXPECT_EQ(bmp.Mips(1)[3], loaded);
  EXPECT_EQ(bmp.GenerateMips(0), 0);
  EXPECT_EQ(bmp.LevelCount(), 1);
}

}  // namespace
}  // namespace quarvel
