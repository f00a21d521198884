// PNG files: the colour type chosen for each kind of picture, lossless round
// trips, acceptance by an independent reader (Pillow), PNGs made by other
// tools, the gamma mapping, and files libspng must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "image/Bitmap32.h"
#include "support/Pillow.h"
#include "util/ByteReader.h"

namespace quarvel {
namespace {

using test::PythonWithPillow;

namespace fs = std::filesystem;

// Each channel is masked to its low 8 bits, so picture formulas may run past 255 and wrap instead
// of spilling into the next channel. With x = 256, Argb(255, x, x >> 8, y) gives red 0 and green
// 1.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

// Nothing checks the size, so offset + 3 must lie inside the buffer. The bytes are widened to
// uint32_t before the shift because a plain byte becomes a signed int, where 0x80 << 24 would
// reach the sign bit.
uint32_t BigEndian32(const ByteBuffer& b, size_t offset) {
  return (uint32_t{b[offset]} << 24) | (uint32_t{b[offset + 1]} << 16) | (uint32_t{b[offset + 2]} << 8) | b[offset + 3];
}

// The chunk types of a PNG in file order.
std::vector<std::string> ChunkTypes(const ByteBuffer& png) {
  std::vector<std::string> types;
  // The walk starts after the 8-byte signature and goes on while a length and a type can still be
  // read.
  for (size_t pos = 8; pos + 8 <= png.size();) {
    types.emplace_back(reinterpret_cast<const char*>(png.data() + pos + 4), 4);
    // The stored length counts the data alone; the other 12 bytes are length, type and CRC. An
    // IHDR with 13 data bytes at 8 therefore puts the next chunk at 33.
    pos += 12 + BigEndian32(png, pos);
  }
  return types;
}

ByteBuffer ReadFixture(const std::string& name) {
  const fs::path path = fs::path(QUARVEL_SOURCE_DIR) / "tests/fixtures/png" / name;
  std::ifstream in(path, std::ios::binary);
  // An ASSERT needs a void function, so a missing fixture is only reported here. The caller then
  // gets an empty buffer, which LoadFromPng refuses with a PngError.
  EXPECT_TRUE(in) << path;
  return ByteBuffer(std::istreambuf_iterator<char>(in), {});
}

// A small, repeatable noise of -3..3.
int32_t Noise(int32_t x, int32_t y) {
  // The casts make the products wrap as unsigned numbers; signed overflow would be undefined.
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  // The remainder 0..6 is made signed before 3 is taken away, so h = 0 gives -3 rather than a huge
  // unsigned value.
  return static_cast<int32_t>(h % 7) - 3;
}

using PixelFn = std::function<uint32_t(int32_t x, int32_t y)>;

void Fill(TBitmap32& bmp, int32_t w, int32_t h, const PixelFn& pixel) {
  bmp.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *bmp.PixelAddress(x, y) = pixel(x, y);
}

// The size is asserted first, so a wrong one ends the check before any pixel is addressed. An
// ASSERT leaves only this helper: a caller's loop goes on to its next picture, and `what` tells
// the failures apart.
void ExpectPixels(const TBitmap32& bmp, int32_t w, int32_t h, const PixelFn& pixel, const std::string& what) {
  ASSERT_EQ(bmp.Width(), w) << what;
  ASSERT_EQ(bmp.Height(), h) << what;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      ASSERT_EQ(*bmp.PixelAddress(x, y), pixel(x, y)) << what << " at " << x << "," << y << std::hex;
}

struct Branch {
  const char* name;
  int32_t w, h;
  PixelFn pixel;
  // The values expected in the header: 2 is RGB, 3 palette, 4 grey with alpha and 6 RGBA. For a
  // palette the depth is that of one index.
  uint8_t colour_type, bit_depth;
};

// One picture per branch of the colour-type choice. Widths that are not
// multiples of 8 test the packing of small palette indices.
const std::vector<Branch>& Branches() {
  // The opaque pictures step through the palette limits: 2, 4, 16 and 256 colours need 1, 2, 4 and
  // 8 bits, and 256 opaque greys still take a palette. "rgb" has 257 x 3 = 771 different colours,
  // too many for one. "grey-alpha" has just 126 different pixels, so its transparency, not its
  // colour count, leads to type 4. In "rgba" a single column of alpha 254 is enough for type 6.
  static const std::vector<Branch> kBranches = {
      {"palette1", 13, 5, [](int32_t x, int32_t y) { return (x + y) % 2 ? Argb(255, 10, 20, 30) : Argb(255, 0, 0, 0); }, 3, 1},
      {"palette2", 11, 3, [](int32_t x, int32_t y) { return Argb(255, 60 * ((x * y) % 4), 5, 9); }, 3, 2},
      {"palette4", 9, 7, [](int32_t x, int32_t y) { return Argb(255, x % 4, y % 4, 0); }, 3, 4},
      {"palette8", 16, 16, [](int32_t x, int32_t y) { return Argb(255, x, 200, y * 16); }, 3, 8},
      {"grey-opaque", 256, 2, [](int32_t x, int32_t) { return Argb(255, x, x, x); }, 3, 8},
      {"rgb", 257, 3, [](int32_t x, int32_t y) { return Argb(255, x, x >> 8, y); }, 2, 8},
      {"grey-alpha", 21, 6, [](int32_t x, int32_t y) { return Argb(x * 12, y * 40, y * 40, y * 40); }, 4, 8},
      {"rgba", 19, 5, [](int32_t x, int32_t y) { return Argb(x == 3 ? 254 : 255, x * 13, y, y); }, 6, 8},
      {"transparent", 3, 1, [](int32_t, int32_t) { return Argb(0, 0, 0, 0); }, 4, 8},
      // Taller than the rows sampled to choose the zlib set-up: a noisy
      // gradient (run-length matching wins) and a tiled pattern (the thorough
      // set-up wins), so both set-ups write whole images.
      {"tall-noisy", 70, 300, [](int32_t x, int32_t y) { return Argb(200 + (x * 7 + y * 13) % 5, x + Noise(x, y), y / 2 + Noise(y, x), 80); }, 6, 8},
      {"tall-pattern", 200, 300, [](int32_t x, int32_t y) { return Argb(255, (x / 24 + y / 24) % 3 * 90, x % 24 < 2 ? 255 : 30, (x % 24) * 10 + y % 24); }, 2, 8},
  };
  return kBranches;
}

TEST(Png, EachColourTypeBranchRoundTripsExactly) {
  for (const Branch& b : Branches()) {
    TBitmap32 bmp;
    Fill(bmp, b.w, b.h, b.pixel);
    ByteBuffer png;
    bmp.SaveToPng(png);
    // The signature (8) and the whole IHDR chunk (4 + 4 + 13 + 4) take 33 bytes, so the fixed
    // offsets read below exist.
    ASSERT_GT(png.size(), 33u) << b.name;
    // IHDR data starts at 8 + 4 + 4 = 16: width, height at 20, bit depth at 24, colour type at 25
    // and the interlace method at 28.
    EXPECT_EQ(BigEndian32(png, 16), static_cast<uint32_t>(b.w)) << b.name;
    EXPECT_EQ(BigEndian32(png, 20), static_cast<uint32_t>(b.h)) << b.name;
    EXPECT_EQ(png[24], b.bit_depth) << b.name;
    EXPECT_EQ(png[25], b.colour_type) << b.name;
    EXPECT_EQ(png[28], 0) << b.name << ": interlaced";
    const std::vector<std::string> chunks = ChunkTypes(png);
    // The loader maps colour samples by this chunk, so writing one could change the pixels on the
    // way back.
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), "gAMA"), 0) << b.name;
    EXPECT_EQ(chunks.back(), "IEND") << b.name;

    TBitmap32 back;
    back.LoadFromPng(png);
    ExpectPixels(back, b.w, b.h, b.pixel, b.name);
  }
}

TEST(Png, SavingLeavesMipsAndAppends) {
  TBitmap32 bmp;
  Fill(bmp, 4, 4, [](int32_t x, int32_t y) { return Argb(255, x, y, 1); });
  bmp.GenerateMips();
  ByteBuffer out = {1, 2, 3};
  bmp.SaveToPng(out);
  EXPECT_EQ(out[0], 1);
  // Three earlier bytes and the signature's first byte come before the 'P', hence index 4.
  EXPECT_EQ(out[4], 'P');
  // A 4 x 4 picture has the smaller levels 2 x 2 and 1 x 1; the top level is not counted.
  EXPECT_EQ(bmp.MipCount(), 2);
  TBitmap32 back;
  // The loader wants the signature at the very start, so the three earlier bytes are cut away.
  back.LoadFromPng(std::span<const uint8_t>(out).subspan(3));
  EXPECT_EQ(back.MipCount(), 0);
  EXPECT_EQ(*back.PixelAddress(3, 2), Argb(255, 3, 2, 1));
}

TEST(Png, PillowReadsOurFilesWithTheSamePixels) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with Pillow not available";
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("quarvel-png-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Branch& b : Branches()) {
    TBitmap32 bmp;
    Fill(bmp, b.w, b.h, b.pixel);
    ByteBuffer png;
    bmp.SaveToPng(png);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(dir / (std::string(b.name) + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // The expected pixels as RGBA bytes, top row first.
    std::string rgba;
    for (int32_t y = 0; y < b.h; ++y)
      for (int32_t x = 0; x < b.w; ++x) {
        const uint32_t p = b.pixel(x, y);
        // ARGB is reordered to the byte order of Pillow's RGBA: 0xFF0A141E becomes 0A 14 1E FF.
        rgba += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p), static_cast<char>(p >> 24)};
      }
    std::ofstream(dir / (std::string(b.name) + ".rgba"), std::ios::binary) << rgba;
  }
  // Image.open reads pixels lazily, so load() forces the full decode. Converting to RGBA lets one
  // comparison serve every colour type, and all differing files are printed before the script
  // exits with 1.
  const std::string script =
      "import sys, glob\n"
      "from PIL import Image\n"
      "bad = 0\n"
      "for png in sorted(glob.glob(sys.argv[1] + '/*.png')):\n"
      "    im = Image.open(png)\n"
      "    im.load()\n"
      "    got = im.convert('RGBA').tobytes()\n"
      "    want = open(png[:-4] + '.rgba', 'rb').read()\n"
      "    if got != want:\n"
      "        print('differs:', png, im.mode); bad += 1\n"
      "sys.exit(1 if bad else 0)\n";
  std::ofstream(dir / "check.py") << script;
  // EXPECT rather than ASSERT, so that the folder is still removed after a failure.
  EXPECT_EQ(test::RunPython(python, (dir / "check.py").string(), {dir.string()}), 0);
  fs::remove_all(dir);
}

// The fixtures and the formulas make-fixtures.py made them with.
TEST(Png, ReadsFilesOfOtherTools) {
  struct Fixture {
    const char* name;
    int32_t w, h;
    PixelFn pixel;
  };
  auto grey = [](uint32_t v) { return Argb(255, v, v, v); };
  const uint8_t palette_alpha[8] = {0, 100, 200, 255, 255, 255, 255, 255};
  // Small grey samples are expected stretched to the full range: 2-bit values times 85 and 4-bit
  // values times 17, so 3 and 15 both give 255. Files of 16 bits per sample are expected as 8-bit
  // values.
  const Fixture fixtures[] = {
      {"grey1.png", 8, 2, [&](int32_t x, int32_t y) { return grey((x + y) % 3 == 0 ? 255 : 0); }},
      {"grey2.png", 4, 3, [&](int32_t x, int32_t y) { return grey(85 * ((x + y) % 4)); }},
      {"grey4.png", 16, 2, [&](int32_t x, int32_t y) { return grey(17 * ((x + 3 * y) % 16)); }},
      {"grey8.png", 16, 16, [&](int32_t x, int32_t y) { return grey(16 * x + y); }},
      {"grey16.png", 8, 8, [&](int32_t x, int32_t y) { return grey(32 * x + 4 * y); }},
      {"grey_alpha.png", 16, 16,
       [](int32_t x, int32_t y) { return Argb(255 - (16 * y + x), 16 * x + y, 16 * x + y, 16 * x + y); }},
      {"palette_trns.png", 4, 4,
       [&](int32_t x, int32_t y) {
         // The palette index: x = 3, y = 3 gives 9 % 8 = 1, so alpha 100 and colour 30, 225, 70.
         const int i = (x + 2 * y) % 8;
         return Argb(palette_alpha[i], i * 30, 255 - i * 30, (i * 70) % 256);
       }},
      {"rgb_trns.png", 4, 2, [](int32_t x, int32_t y) { return Argb(x == 1 && y == 1 ? 0 : 255, x * 60, y * 60, 0); }},
      {"rgb16.png", 8, 4, [](int32_t x, int32_t y) { return Argb(255, 32 * x, 64 * y, (8 * x * y) % 256); }},
      {"rgba16.png", 8, 4, [](int32_t x, int32_t y) { return Argb(255 - 32 * x, 32 * x, 64 * y, (8 * x * y) % 256); }},
      {"interlaced.png", 13, 11,
       [](int32_t x, int32_t y) { return Argb(255 - 5 * x - 3 * y, 19 * x, 23 * y, (x * y) % 256); }},
  };
  for (const Fixture& f : fixtures) {
    TBitmap32 bmp;
    bmp.LoadFromPng(ReadFixture(f.name));
    ExpectPixels(bmp, f.w, f.h, f.pixel, f.name);
  }
}

TEST(Png, GammaChunkMapsColourSamples) {
  // gamma.png: red 17x, green 255 - 17x, blue 8x, gAMA 100000, so each sample
  // becomes round(255 * (v/255)^(1/2.2)); alpha is not a colour sample.
  auto mapped = [](int v) { return static_cast<uint32_t>(std::nearbyint(255.0 * std::pow(v / 255.0, 1.0 / 2.2))); };
  TBitmap32 bmp;
  bmp.LoadFromPng(ReadFixture("gamma.png"));
  ASSERT_EQ(bmp.Width(), 16);
  for (int32_t x = 0; x < 16; ++x)
    EXPECT_EQ(*bmp.PixelAddress(x, 0), Argb(255, mapped(17 * x), mapped(255 - 17 * x), mapped(8 * x))) << x;
  // Worked numbers for the samples 17, 238 and 8, so the test does not rest on `mapped` alone.
  EXPECT_EQ(*bmp.PixelAddress(1, 0), Argb(255, 74, 247, 53));  // 74.47, 247.13, 52.86

  // The usual chunk value (1/2.2) leaves every sample as it is.
  ByteBuffer png = ReadFixture("gamma.png");
  // The first chunk type starting with 'g' is taken as gAMA. The search has no end check, so the
  // fixture must contain one.
  size_t pos = 8;
  while (png[pos + 4] != 'g') pos += 12 + BigEndian32(png, pos);
  // Rewrite the chunk value and its CRC.
  const uint32_t usual = 45455;
  // gAMA holds the value times 100000, here 45454.5 rounded up, written as 00 00 B1 8F after the
  // length and type.
  for (int i = 0; i < 4; ++i) png[pos + 8 + i] = static_cast<uint8_t>(usual >> (24 - 8 * i));
  // The CRC covers type and data (4 + 4 bytes) but not the length, and must be computed after the
  // new value is in place.
  uLong crc = crc32(0, png.data() + pos + 4, 8);
  for (int i = 0; i < 4; ++i) png[pos + 12 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  bmp.LoadFromPng(png);
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(*bmp.PixelAddress(x, 0), Argb(255, 17 * x, 255 - 17 * x, 8 * x)) << x;
}

TEST(Png, DamagedOrOversizedFilesThrowAndWrittenSizesReadBack) {
  TBitmap32 bmp;
  Fill(bmp, 40, 30, [](int32_t x, int32_t y) { return Argb(200, x * 6, y * 8, x ^ y); });
  ByteBuffer good;
  bmp.SaveToPng(good);

  // Each damage is named in plain words.
  auto throws = [](std::span<const uint8_t> file, const std::string& message) {
    TBitmap32 target;
    try {
      target.LoadFromPng(file);
      ADD_FAILURE() << "read: " << message;
    } catch (const PngError& e) {
      // The whole text is compared, so rewording a message in the loader breaks this test. Another
      // exception type is not caught here and fails the test as well.
      EXPECT_EQ(std::string(e.what()), message);
    }
  };
  throws({}, "PNG header: the file is empty");
  throws(std::span<const uint8_t>(good).first(7), "PNG header: the file is cut off");
  // Half the file still has a whole header, so the message names the image stage instead.
  throws(std::span<const uint8_t>(good).first(good.size() / 2), "PNG image: the file is cut off");
  ByteBuffer not_png = good;
  not_png[1] = 'Q';
  throws(not_png, "PNG header: the file is not a PNG (its signature is wrong)");
  ByteBuffer bad_crc = good;
  // This turns the width 40 into 65576, which is still below the side limit, so the checksum is
  // what must catch it.
  bad_crc[17] ^= 1;  // inside IHDR: the checksum no longer matches
  throws(bad_crc, "PNG header: a chunk's checksum (CRC) is wrong: the file is damaged");

  // Headers over the size limits (with matching checksums) are refused
  // before anything is allocated: 16385 x 16385 pixels, and a side above
  // 2^20.
  auto with_size = [&](uint32_t w, uint32_t h) {
    ByteBuffer png = good;
    for (int i = 0; i < 4; ++i) {
      png[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
      png[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    // Type and 13 data bytes make 17, and the CRC follows at 12 + 17 = 29. Without a matching one
    // the checksum error would come before the size check under test.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
  };
  // Both sides are far below 2^20; the product, 268,468,225 pixels, is what gets refused.
  throws(with_size(16385, 16385), "PNG image of 16385 x 16385 pixels is larger than this program reads");
  throws(with_size((1u << 20) + 1, 1), "PNG header: the picture is larger than this program reads");
  throws(with_size(1, (1u << 20) + 1), "PNG header: the picture is larger than this program reads");

  // The writer refuses what the reader would refuse, and nothing else.
  TBitmap32 empty;
  ByteBuffer out;
  EXPECT_THROW(empty.SaveToPng(out), PngError);
  TBitmap32 tall;
  tall.SetSize(1, (1 << 20) + 1);
  EXPECT_THROW(tall.SaveToPng(out), PngError);
  TBitmap32 strip;
  Fill(strip, 20000, 2, [](int32_t x, int32_t y) { return Argb(255, x, x >> 8, y); });
  // Saving appends, and the load below reads `out` from its start, so this also needs the two
  // refused saves to have left `out` empty.
  strip.SaveToPng(out);
  TBitmap32 back;
  back.LoadFromPng(out);
  ExpectPixels(back, 20000, 2, [](int32_t x, int32_t y) { return Argb(255, x, x >> 8, y); }, "strip");
}

}  // namespace
}  // namespace quarvel
