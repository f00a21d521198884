// TGA and DDS files: the headers written, round trips, run-length packets and
// files the readers must refuse without reading or writing out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/Bitmap32.h"
#include "util/ByteReader.h"

namespace quarvel {
namespace {

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

// A bitmap whose every pixel differs in every byte.
void FillPattern(TBitmap32& bmp, int32_t w, int32_t h) {
  bmp.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      *bmp.PixelAddress(x, y) = Argb(static_cast<uint8_t>(255 - x - y), static_cast<uint8_t>(10 * x + y),
                                     static_cast<uint8_t>(x * 3 + 7 * y), static_cast<uint8_t>(100 + x + 2 * y));
}

uint32_t U32At(const ByteBuffer& b, size_t offset) { return ByteReader::Load32(b.data() + offset); }

ByteBuffer TgaHeader(uint8_t type, uint16_t w, uint16_t h, uint8_t depth) {
  ByteBuffer hdr(18, 0);
  hdr[2] = type;
  hdr[12] = static_cast<uint8_t>(w);
  hdr[13] = static_cast<uint8_t>(w >> 8);
  hdr[14] = static_cast<uint8_t>(h);
  hdr[15] = static_cast<uint8_t>(h >> 8);
  hdr[16] = depth;
  return hdr;
}

TEST(Tga, WritesAnUncompressedBottomUpFile) {
  TBitmap32 bmp;
  bmp.SetSize(2, 2);
  *bmp.PixelAddress(0, 0) = Argb(1, 2, 3, 4);
  *bmp.PixelAddress(1, 0) = Argb(5, 6, 7, 8);
  *bmp.PixelAddress(0, 1) = Argb(9, 10, 11, 12);
  *bmp.PixelAddress(1, 1) = Argb(13, 14, 15, 16);
  ByteBuffer tga;
  bmp.SaveToTga(tga, 24);
  ByteBuffer expected = TgaHeader(2, 2, 2, 24);
  // Bottom row first, blue green red.
  const uint8_t pixels[] = {12, 11, 10, 16, 15, 14, 4, 3, 2, 8, 7, 6};
  expected.insert(expected.end(), std::begin(pixels), std::end(pixels));
  EXPECT_EQ(tga, expected);

  ByteBuffer tga32;
  bmp.SaveToTga(tga32, 32);
  ASSERT_EQ(tga32.size(), 18u + 16);
  EXPECT_EQ(tga32[16], 32);
  EXPECT_EQ(tga32[17], 0);  // no alpha bits declared, origin bottom left
  EXPECT_EQ(U32At(tga32, 18), Argb(9, 10, 11, 12));
}

TEST(Tga, WriteReadRoundTrip) {
  TBitmap32 bmp;
  FillPattern(bmp, 7, 5);
  for (int32_t bpp : {24, 32}) {
    ByteBuffer tga;
    bmp.SaveToTga(tga, bpp);
    TBitmap32 back;
    back.LoadFromTga(tga);
    ASSERT_EQ(back.Width(), 7);
    ASSERT_EQ(back.Height(), 5);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x) {
        const uint32_t want = bpp == 32 ? *bmp.PixelAddress(x, y) : (*bmp.PixelAddress(x, y) | 0xFF000000u);
        ASSERT_EQ(*back.PixelAddress(x, y), want) << bpp << " bits at " << x << "," << y;
      }
  }
}

TEST(Tga, RunLengthPacketsCrossRowEndsAndStopAtTheLastPixel) {
  // 3 x 2, 32 bits. A run of 4 fills the bottom row and the first pixel of the
  // top row; a raw packet of 2 ends exactly at the last pixel. A further run
  // packet must not be read.
  ByteBuffer tga = TgaHeader(10, 3, 2, 32);
  const uint8_t packets[] = {
      0x83, 1, 2, 3, 4,             // run of 4: b g r a
      0x01, 5, 6, 7, 8, 9, 10, 11, 12,  // raw packet of 2
      0x85, 99, 99, 99, 99,         // past the last pixel
  };
  tga.insert(tga.end(), std::begin(packets), std::end(packets));
  TBitmap32 bmp;
  bmp.LoadFromTga(tga);
  ASSERT_EQ(bmp.Width(), 3);
  ASSERT_EQ(bmp.Height(), 2);
  const uint32_t run = Argb(4, 3, 2, 1);
  EXPECT_EQ(*bmp.PixelAddress(0, 1), run);
  EXPECT_EQ(*bmp.PixelAddress(1, 1), run);
  EXPECT_EQ(*bmp.PixelAddress(2, 1), run);
  EXPECT_EQ(*bmp.PixelAddress(0, 0), run);
  EXPECT_EQ(*bmp.PixelAddress(1, 0), Argb(8, 7, 6, 5));
  EXPECT_EQ(*bmp.PixelAddress(2, 0), Argb(12, 11, 10, 9));

  // 24 bits: a run longer than the image stops at the last pixel; alpha 255.
  ByteBuffer tga24 = TgaHeader(10, 3, 2, 24);
  const uint8_t run24[] = {0xFF, 1, 2, 3};  // run of 128
  tga24.insert(tga24.end(), std::begin(run24), std::end(run24));
  bmp.LoadFromTga(tga24);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(bmp.Pixels()[i], Argb(255, 3, 2, 1));
}

// A file that ends before its pixels do is refused, never read as black
// pixels: a cut raw row, a run-length file whose packets stop early or end
// inside a value, a header, ID field or colour map past the end.
TEST(Tga, CutOffFilesAreRefused) {
  TBitmap32 bmp;
  FillPattern(bmp, 3, 2);
  ByteBuffer tga;
  bmp.SaveToTga(tga, 24);
  tga.resize(18 + 3 * 3 + 1);  // the bottom row and one byte of the top row
  ByteBuffer rle_short = TgaHeader(10, 4, 1, 32);
  rle_short.insert(rle_short.end(), {0x00, 1, 2, 3, 4, 0x81, 5});
  ByteBuffer rle_stops = TgaHeader(10, 4, 1, 32);
  rle_stops.insert(rle_stops.end(), {0x81, 1, 2, 3, 4});
  const std::vector<ByteBuffer> files = {
      tga,
      rle_short,
      rle_stops,
      {},
      ByteBuffer(17, 0),
      TgaHeader(2, 65535, 65535, 32),  // a huge picture without its pixels
      [] { auto h = TgaHeader(2, 1, 1, 32); h[0] = 9; h.resize(18 + 8); return h; }(),  // ID field past the end
      [] { auto h = TgaHeader(1, 1, 1, 8); h[1] = 1; h[5] = 200; h[7] = 24; h.resize(18 + 30); return h; }(),  // map past the end
  };
  for (const auto& file : files) {
    TBitmap32 back;
    back.SetSize(3, 3);
    EXPECT_THROW(back.LoadFromTga(file), PictureCutOff) << file.size() << " bytes";
  }
}

TEST(Dds, HeaderWithoutLevels) {
  TBitmap32 bmp;
  FillPattern(bmp, 3, 2);
  ByteBuffer dds;
  bmp.SaveToDds(dds, 24);
  ASSERT_EQ(dds.size(), 128u + 3 * 2 * 3);
  EXPECT_EQ(std::memcmp(dds.data(), "DDS ", 4), 0);
  EXPECT_EQ(U32At(dds, 4), 124u);
  EXPECT_EQ(U32At(dds, 8), 0x00081007u);
  EXPECT_EQ(U32At(dds, 12), 2u);
  EXPECT_EQ(U32At(dds, 16), 3u);
  EXPECT_EQ(U32At(dds, 20), 18u);
  EXPECT_EQ(U32At(dds, 28), 0u);
  EXPECT_EQ(U32At(dds, 76), 32u);
  EXPECT_EQ(U32At(dds, 80), 0x40u);
  EXPECT_EQ(U32At(dds, 88), 24u);
  EXPECT_EQ(U32At(dds, 92), 0x00FF0000u);
  EXPECT_EQ(U32At(dds, 96), 0x0000FF00u);
  EXPECT_EQ(U32At(dds, 100), 0x000000FFu);
  EXPECT_EQ(U32At(dds, 104), 0u);
  EXPECT_EQ(U32At(dds, 108), 0x00001000u);
  for (size_t offset : {24u, 32u, 72u, 84u, 112u, 124u}) EXPECT_EQ(U32At(dds, offset), 0u) << offset;
  // Top row first, blue green red.
  const uint32_t first = *bmp.PixelAddress(0, 0);
  EXPECT_EQ(dds[128], static_cast<uint8_t>(first));
  EXPECT_EQ(dds[130], static_cast<uint8_t>(first >> 16));
  const uint32_t last = *bmp.PixelAddress(2, 1);
  EXPECT_EQ(dds[128 + 15], static_cast<uint8_t>(last));
}

TEST(Dds, HeaderAndDataWithLevels) {
  TBitmap32 bmp;
  FillPattern(bmp, 256, 128);
  ASSERT_EQ(bmp.GenerateMips(), 8);
  ByteBuffer dds;
  bmp.SaveToDds(dds, 32);
  uint64_t pixels = 0;
  for (int32_t level = 0; level <= 8; ++level) pixels += bmp.LevelSize(level).Pixels();
  ASSERT_EQ(dds.size(), 128 + pixels * 4);
  EXPECT_EQ(U32At(dds, 8), 0x000A1007u);
  EXPECT_EQ(U32At(dds, 20), 256u * 128 * 4);
  EXPECT_EQ(U32At(dds, 28), 9u);
  EXPECT_EQ(U32At(dds, 80), 0x41u);
  EXPECT_EQ(U32At(dds, 88), 32u);
  EXPECT_EQ(U32At(dds, 104), 0xFF000000u);
  EXPECT_EQ(U32At(dds, 108), 0x00401008u);
  // The last four bytes are the 1 x 1 level.
  EXPECT_EQ(U32At(dds, dds.size() - 4), bmp.Mips(8)[0]);

  TBitmap32 back;
  back.LoadFromDds(dds);
  ASSERT_EQ(back.Width(), 256);
  ASSERT_EQ(back.Height(), 128);
  ASSERT_EQ(back.MipCount(), 8);
  ByteBuffer raw_in, raw_back;
  bmp.SaveRaw(raw_in, 32);
  back.SaveRaw(raw_back, 32);
  EXPECT_EQ(raw_back, raw_in);
}

TEST(Dds, TwentyFourBitRoundTripGivesOpaquePixels) {
  TBitmap32 bmp;
  FillPattern(bmp, 5, 3);
  bmp.GenerateMips();
  ByteBuffer dds;
  bmp.SaveToDds(dds, 24);
  TBitmap32 back;
  back.LoadFromDds(dds);
  ASSERT_EQ(back.MipCount(), 2);
  for (int32_t level = 0; level <= 2; ++level)
    for (uint64_t i = 0; i < bmp.LevelSize(level).Pixels(); ++i)
      EXPECT_EQ(back.LevelPixels(level)[i], bmp.LevelPixels(level)[i] | 0xFF000000u);
}

TEST(Dds, DamagedFilesGiveAnEmptyBitmapAndShortOnesAreRefused) {
  TBitmap32 bmp;
  FillPattern(bmp, 4, 4);
  bmp.GenerateMips();
  ByteBuffer good;
  bmp.SaveToDds(good, 32);

  auto with = [&](size_t offset, uint32_t value) {
    ByteBuffer copy = good;
    PutU32At(copy, offset, value);
    return copy;
  };
  const std::vector<ByteBuffer> unhandled = {
      with(16, 0x80000000u),  // width beyond a signed 32-bit value
      with(28, 1000),         // far more levels than any chain
  };
  for (const ByteBuffer& file : unhandled) {
    TBitmap32 back;
    back.SetSize(2, 2);
    back.LoadFromDds(file);
    EXPECT_EQ(back.Width(), 0);
    EXPECT_EQ(back.Height(), 0);
    EXPECT_EQ(back.MipCount(), 0);
  }
  const std::vector<ByteBuffer> cut = {
      ByteBuffer(good.begin(), good.begin() + 127),                                        // no whole header
      [&] { ByteBuffer big = with(16, 16385); PutU32At(big, 12, 16385); return big; }(),  // a huge size, few bytes
      ByteBuffer(good.begin(), good.begin() + 128 + 16 * 4 + 4),                           // cut inside the first mip level
  };
  for (const ByteBuffer& file : cut) {
    TBitmap32 back;
    EXPECT_THROW(back.LoadFromDds(file), PictureCutOff) << file.size() << " bytes";
  }
}

}  // namespace
}  // namespace quarvel
