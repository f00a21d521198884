// Every texture format with a picture form, through every picture kind: the
// stored layouts, an unchanged picture back to the exact bytes, an edited
// one back within what the stored form allows, and the pictures refused
// because they are cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/Bitmap32.h"
#include "image/DdsTexture.h"
#include "image/ImageSettings.h"
#include "image/ImageTransfer.h"
#include "image/KeptTexture.h"
#include "image/TextureFormat.h"
#include "support/TempDir.h"
#include "util/Errors.h"
#include "platform/FileBuffer.h"
#include "platform/FileIO.h"

namespace quarvel {
namespace {

using test::TempDir;

ByteBuffer RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  ByteBuffer b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

const TextureFormat& Format(int64_t number) { return *FindTextureFormat(number); }

ImageFields Fields(int32_t w, int32_t h, int32_t levels, int64_t format) {
  ImageFields f;
  f.id = "tex";
  f.name = "crate.tga";
  f.width = w;
  f.height = h;
  f.mip_levels = levels;
  f.format = format;
  return f;
}

TEST(TextureFormat, SixteenBitValuesComeBackThroughPixels) {
  // Every stored value: widening by repeating the high bits and rounding back
  // to the stored depth give the value again (X and alpha bits aside, which
  // format 3 writes as one and format 4 keeps).
  for (int64_t number : {3, 4, 5}) {
    const TextureFormat& f = Format(number);
    ByteBuffer stored(65536 * 2);
    for (uint32_t v = 0; v < 65536; ++v) {
      stored[2 * v] = static_cast<uint8_t>(v);
      stored[2 * v + 1] = static_cast<uint8_t>(v >> 8);
    }
    const TLevelSize size{256, 256};
    std::vector<uint32_t> pixels(65536);
    DecodeLevel(f, stored, size, pixels.data());
    ByteBuffer back;
    EncodeNotes notes;
    EncodeLevel(f, pixels.data(), size, back, Compression::Best, notes);
    for (uint32_t v = 0; v < 65536; ++v) {
      const uint32_t got = back[2 * v] | (back[2 * v + 1] << 8);
      const uint32_t want = number == 3 ? (v | 0x8000) : v;
      ASSERT_EQ(got, want) << "format " << number << " value " << v;
    }
    EXPECT_EQ(notes.alpha_rounded, 0u);
  }
}

TEST(TextureFormat, StoredRowsRunFromTheBottom) {
  // A 2 x 2 level of each pixel format: the first stored pixel is the
  // bottom-left one of the picture.
  struct Case {
    int64_t format;
    std::vector<uint8_t> first_pixel;
    uint32_t shown;
  };
  const Case cases[] = {
      {0, {10, 20, 30}, 0xFF0A141E},
      {1, {10, 20, 30, 40}, 0x280A141E},
      {2, {10, 20, 30, 0}, 0xFF0A141E},
      {3, {0x1F, 0x00}, 0xFF0000FF},  // blue 31, X bit 0
      {4, {0x00, 0x7C}, 0x00FF0000},  // red 31, alpha bit 0
      {5, {0xE0, 0x07}, 0xFF00FF00},  // green 63
      {6, {77}, 0xFF4D4D4D},
  };
  for (const Case& c : cases) {
    const TextureFormat& f = Format(c.format);
    ByteBuffer stored(4 * f.unit_bytes, 0);
    std::copy(c.first_pixel.begin(), c.first_pixel.end(), stored.begin());
    uint32_t pixels[4];
    DecodeLevel(f, stored, {2, 2}, pixels);
    EXPECT_EQ(pixels[2], c.shown) << "format " << c.format;  // row 1, column 0
  }
}

TEST(TextureFormat, DxtBlocksStartAtTheBottomLine) {
  // A DXT1 block whose first line's indices pick colour 1 (white) and the
  // others colour 0 (black): the picture's bottom line is the white one.
  const uint8_t block[8] = {0x00, 0x00, 0xFF, 0xFF, 0x55, 0x00, 0x00, 0x00};
  uint32_t pixels[16];
  DecodeLevel(Format(9), block, {4, 4}, pixels);
  EXPECT_EQ(pixels[12], 0xFFFFFFFFu);  // row 3 (bottom), column 0
  EXPECT_EQ(pixels[0], 0xFF000000u);
}

TEST(TextureFormat, ChainSizes) {
  EXPECT_EQ(ChainBytes(Format(9), 5, 3, 1), 2u * 1 * 8);
  EXPECT_EQ(ChainBytes(Format(10), 8, 8, 4), (4u + 1 + 1 + 1) * 16);
  EXPECT_EQ(ChainBytes(Format(5), 4, 2, 3), (8u + 2 + 1) * 2);
  EXPECT_EQ(ChainBytes(Format(9), 1, 1, 30), 30u * 8);
  EXPECT_FALSE(ChainBytes(Format(9), 0, 4, 1));
  EXPECT_EQ(FindTextureFormat(7), nullptr);
  EXPECT_EQ(FindTextureFormat(11), nullptr);
}

// A picture written for a texture and read back gives the stored bytes; one
// for every format, kind and a range of sizes (DXT odd sizes among them).
class TextureFiles : public ::testing::Test {
 protected:
  std::string Extract(const ImageFields& image, const ByteBuffer& stored, const std::string& kind) {
    TXImg settings;
    settings.extract_images = true;
    settings.image_format = kind;
    settings.image_dir = dir_.Path();
    ImageExtractor state;
    return ExtractImage(settings, state, image, stored);
  }
  ByteBuffer Insert(const ImageFields& image, const std::string& path, InsertNotes* notes = nullptr) {
    ByteBuffer out;
    InsertImage(image, path, out, notes);
    return out;
  }
  TempDir dir_;
};

struct Size {
  int32_t w, h, levels;
};

TEST_F(TextureFiles, UnchangedPicturesGiveBackTheStoredBytes) {
  const std::vector<Size> sizes = {{8, 8, 4}, {1, 1, 1}, {2, 2, 2}, {5, 3, 3}, {16, 4, 5}, {12, 20, 5}, {6, 10, 2}};
  uint32_t seed = 1;
  for (const TextureFormat& f : kTextureFormats)
    for (const char* kind : {"png", "tga", "dds"})
      for (const Size& s : sizes) {
        const ImageFields image = Fields(s.w, s.h, s.levels, f.number);
        const ByteBuffer stored = RandomBytes(*ChainBytes(f, s.w, s.h, s.levels), seed++);
        const std::string path = Extract(image, stored, kind);
        ASSERT_NE(path.find(std::string(".") + kind), std::string::npos) << "stayed Base64: " << f.number;
        InsertNotes notes;
        EXPECT_EQ(Insert(image, path, &notes), stored) << f.number << " " << kind << " " << s.w << "x" << s.h;
        EXPECT_FALSE(notes.compressed_again) << f.number << " " << kind;
      }
}

TEST_F(TextureFiles, PicturesKeepBytesOnlyWhereThePixelsCannot) {
  // Mip levels made by the box filter from the stored top level come back
  // from a PNG alone, X bytes of all ones too; DXT blocks need the kept record.
  struct Case {
    int64_t format;
    bool kept;
  };
  for (const Case c : {Case{5, false}, Case{2, false}, Case{9, true}}) {
    TBitmap32 picture;
    picture.SetSize(8, 8);
    for (int32_t i = 0; i < 64; ++i) picture.Pixels()[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x030507);
    ByteBuffer stored;
    EncodeNotes notes;
    EncodeLevel(Format(c.format), picture.Pixels(), {8, 8}, stored, Compression::Fast, notes);
    DecodeTexture(Format(c.format), stored, 8, 8, 1, picture);  // the top level as the picture shows it
    picture.GenerateMips(3);
    stored.clear();
    EncodeTexture(Format(c.format), picture, stored, Compression::Fast, notes);
    const std::string path = Extract(Fields(8, 8, 4, c.format), stored, "png");
    const FileBuffer file = FileBuffer::Read(path);
    EXPECT_EQ(FindKeptInPng({file.data(), file.size()}).has_value(), c.kept) << c.format;
    EXPECT_EQ(Insert(Fields(8, 8, 4, c.format), path), stored) << c.format;
  }
}

// A picture as an editor leaves it: the same size, other pixels, no kept
// record. `alpha` gives it transparency.
void EditedPicture(TBitmap32& bmp, int32_t w, int32_t h, bool alpha) {
  bmp.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t r = static_cast<uint32_t>(x * 255 / std::max(w - 1, 1));
      const uint32_t g = static_cast<uint32_t>(y * 255 / std::max(h - 1, 1));
      const uint32_t a = alpha ? ((x + y) % 2 ? 255u : 0u) : 255u;
      *bmp.PixelAddress(x, y) = (a << 24) | (r << 16) | (g << 8) | 0x40;
    }
}

int ChannelDiff(uint32_t a, uint32_t b, int shift) {
  return std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
}

TEST_F(TextureFiles, EditedPicturesComeBackWithinTheirFormsTolerance) {
  struct Case {
    int64_t format;
    int colour_tolerance;  // per channel, red, green and blue
    bool alpha;            // the texture keeps alpha: compared too
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true},  {2, 0, false},  {3, 4, false},  {4, 4, true},
                        {5, 4, false}, {6, 0, true},  {9, 24, true}, {10, 16, true}};
  const int32_t w = 32, h = 16;
  for (const Case& c : cases) {
    const TextureFormat& f = Format(c.format);
    for (const char* kind : {"png", "tga", "dds"}) {
      TBitmap32 edited;
      EditedPicture(edited, w, h, c.alpha);
      ByteBuffer file;
      const std::string name = dir_ / (std::string("edited.") + kind);
      const std::string_view k = kind;
      if (k == "png") {
        edited.SaveToPng(file);
      } else if (k == "tga") {
        edited.SaveToTga(file, 32);
      } else {
        edited.SaveToDds(file, 32);
      }
      WriteFileAtomic(name, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
      InsertNotes notes;
      const ByteBuffer stored = Insert(Fields(w, h, 2, c.format), name, &notes);
      ASSERT_EQ(stored.size(), *ChainBytes(f, w, h, 2));
      EXPECT_EQ(notes.compressed_again, f.blocks) << f.number;
      TBitmap32 back;
      DecodeTexture(f, stored, w, h, 1, back);
      for (int32_t i = 0; i < w * h; ++i) {
        const uint32_t want = edited.Pixels()[i], got = back.Pixels()[i];
        if (c.format == 6) {  // A8 takes the alpha of a picture with transparency, shown as grey
          ASSERT_EQ(got & 0xFF, want >> 24) << kind << " pixel " << i;
          continue;
        }
        if (f.layout == TextureLayout::Dxt1 && (want >> 24) == 0) continue;  // transparent DXT1 pixels are black
        for (int shift : {0, 8, 16})
          ASSERT_LE(ChannelDiff(want, got, shift), c.colour_tolerance) << f.number << " " << kind << " pixel " << i;
        if (c.alpha) {
          ASSERT_LE(ChannelDiff(want, got, 24), c.format == 10 ? 17 : 0) << f.number << " " << kind;
        }
      }
    }
  }
}

TEST_F(TextureFiles, APictureSavedAgainWithoutItsKeptBytesIsCompressedAgain) {
  const ImageFields image = Fields(8, 8, 1, 9);
  const ByteBuffer stored = RandomBytes(32, 7);
  const std::string path = Extract(image, stored, "png");
  // An editor opens and saves it: same pixels, no private chunk.
  const FileBuffer file = FileBuffer::Read(path);
  TBitmap32 bmp;
  bmp.LoadFromPng({file.data(), file.size()});
  ByteBuffer resaved;
  bmp.SaveToPng(resaved);
  WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(resaved.data()), resaved.size()));
  InsertNotes notes;
  EXPECT_EQ(Insert(image, path, &notes).size(), stored.size());
  EXPECT_TRUE(notes.compressed_again);

  // One changed pixel with the record still there: the record no longer
  // matches, and the picture is compressed again too.
  const std::string kept_path = Extract(image, stored, "tga");
  FileBuffer tga = FileBuffer::ReadWritable(kept_path);
  tga.MutableData()[18] ^= 0x10;  // first pixel's blue byte
  WriteFileAtomic(kept_path, std::string_view(reinterpret_cast<const char*>(tga.data()), tga.size()));
  notes = {};
  EXPECT_EQ(Insert(image, kept_path, &notes).size(), stored.size());
  EXPECT_TRUE(notes.compressed_again);
}

TEST_F(TextureFiles, AnA1PictureWithSoftAlphaIsRoundedAndCounted) {
  TBitmap32 bmp;
  EditedPicture(bmp, 4, 4, false);
  for (int32_t i = 0; i < 3; ++i) bmp.Pixels()[i] = (bmp.Pixels()[i] & 0xFFFFFF) | (uint32_t{100u + 50u * i} << 24);
  ByteBuffer png;
  bmp.SaveToPng(png);
  const std::string path = dir_ / "soft.png";
  WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  InsertNotes notes;
  const ByteBuffer stored = Insert(Fields(4, 4, 1, 4), path, &notes);
  EXPECT_EQ(notes.alpha_rounded, 3u);
  // Alpha 100 becomes 0, 150 and 200 become 1; bit 15 of the top row's pixels.
  const size_t top_row = 3 * 4 * 2;
  EXPECT_EQ(stored[top_row + 1] & 0x80, 0);
  EXPECT_EQ(stored[top_row + 3] & 0x80, 0x80);
  EXPECT_EQ(stored[top_row + 5] & 0x80, 0x80);
}

TEST_F(TextureFiles, DdsOfAnotherBlockFormIsDecodedAndCompressedAgain) {
  // A DXT3 DDS (written for a DXT3 texture) read into a DXT1 texture.
  const ByteBuffer dxt3 = RandomBytes(*ChainBytes(Format(10), 8, 8, 1), 3);
  const std::string path = Extract(Fields(8, 8, 1, 10), dxt3, "dds");
  InsertNotes notes;
  EXPECT_EQ(Insert(Fields(8, 8, 1, 9), path, &notes).size(), 32u);
  EXPECT_TRUE(notes.compressed_again);
}

TEST_F(TextureFiles, DdsLevelsAreKeptOrMadeWhenTheCountDiffers) {
  // A DXT1 DDS with 2 levels for a texture of 4: its levels are taken as
  // they are, the missing two are made and compressed.
  const ByteBuffer two = RandomBytes(*ChainBytes(Format(9), 8, 8, 2), 5);
  const std::string path = Extract(Fields(8, 8, 2, 9), two, "dds");
  InsertNotes notes;
  const ByteBuffer four = Insert(Fields(8, 8, 4, 9), path, &notes);
  ASSERT_EQ(four.size(), *ChainBytes(Format(9), 8, 8, 4));
  EXPECT_TRUE(std::equal(two.begin(), two.end(), four.begin()));
  EXPECT_TRUE(notes.compressed_again);
}

TEST(TextureDds, OtherReadersSeeTheBlocksTopRowFirst) {
  // The DDS of a DXT texture decodes, through the general DDS reader, to the
  // picture the stored blocks show: the block order was reversed correctly.
  for (int64_t number : {9, 10})
    for (const Size s : {Size{8, 8, 4}, Size{4, 2, 3}, Size{16, 8, 5}, Size{12, 4, 2}}) {
      const TextureFormat& f = Format(number);
      const ByteBuffer stored = RandomBytes(*ChainBytes(f, s.w, s.h, s.levels), 11);
      TBitmap32 shown;
      DecodeTexture(f, stored, s.w, s.h, s.levels, shown);
      ByteBuffer dds;
      ASSERT_TRUE(SaveTextureDds(f, shown, stored, dds));
      TBitmap32 read;
      read.LoadFromDds(dds);
      ASSERT_EQ(read.LevelCount(), s.levels);
      EXPECT_EQ(PixelDigest(read), PixelDigest(shown)) << f.number << " " << s.w << "x" << s.h;
    }
}

TEST(PictureFiles, CutOffFilesAreRefused) {
  TBitmap32 bmp;
  bmp.SetSize(16, 16);
  ByteBuffer tga, dds;
  bmp.SaveToTga(tga, 32);
  bmp.SaveToDds(dds, 32);
  tga.resize(tga.size() - 1);
  dds.resize(dds.size() - 1);
  EXPECT_THROW(bmp.LoadFromTga(tga), PictureCutOff);
  EXPECT_THROW(bmp.LoadFromDds(dds), PictureCutOff);
  // A run-length TGA whose packets end before the last pixel: one run of
  // 128 of its 256 pixels.
  ByteBuffer rle(tga.begin(), tga.begin() + 18);
  rle[2] = 10;
  rle.insert(rle.end(), {0xFF, 1, 2, 3, 4});
  EXPECT_THROW(bmp.LoadFromTga(rle), PictureCutOff);
  // A header that asks for a gigapixel picture in a file of 128 bytes.
  ByteBuffer huge(dds.begin(), dds.begin() + 128);
  const uint32_t side = 32768;
  std::memcpy(huge.data() + 12, &side, 4);
  std::memcpy(huge.data() + 16, &side, 4);
  try {
    bmp.LoadFromDds(huge);
    ADD_FAILURE() << "read " << bmp.Width() << " x " << bmp.Height();
  } catch (const PictureCutOff& e) {
    EXPECT_NE(std::string(e.what()).find("the file has 0"), std::string::npos) << e.what();
  }
}

TEST(PictureFiles, EightBitLuminanceDdsIsGreyWhateverItsMasks) {
  TBitmap32 bmp;
  bmp.SetSize(2, 1);
  ByteBuffer dds;
  bmp.SaveToDds(dds, 24);
  dds.resize(128);
  const uint32_t luminance = 0x20000, bits = 8, junk_masks[4] = {0x0F, 0xF0, 0x3C, 0};
  std::memcpy(dds.data() + 80, &luminance, 4);
  std::memcpy(dds.data() + 88, &bits, 4);
  std::memcpy(dds.data() + 92, junk_masks, sizeof junk_masks);
  dds.insert(dds.end(), {0x80, 0x11});
  bmp.LoadFromDds(dds);
  EXPECT_EQ(bmp.Pixels()[0], 0xFF808080u);
  EXPECT_EQ(bmp.Pixels()[1], 0xFF111111u);
}

TEST_F(TextureFiles, CutOffPictureEndsTheRunNamingTheFile) {
  const ImageFields image = Fields(8, 8, 1, 1);
  const std::string path = Extract(image, RandomBytes(256, 1), "tga");
  const FileBuffer tga = FileBuffer::Read(path);
  WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(tga.data()), 100));
  try {
    Insert(image, path);
    ADD_FAILURE() << "a cut-off TGA was read";
  } catch (const RunError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::PictureCutOff);
    EXPECT_EQ(std::string(e.what()),
              "Error: " + path + " is cut off: its pixels need 256 bytes after the header, the file has 82");
  }
}

TEST_F(TextureFiles, BackslashesOfAWindowsArchiveSeparateFolders) {
#ifndef _WIN32
  const ImageFields image = Fields(2, 2, 1, 5);
  const ByteBuffer stored = RandomBytes(8, 2);
  TXImg settings;
  settings.extract_images = true;
  settings.image_format = "png";
  settings.image_dir = dir_ / "pictures";
  ImageExtractor state;
  const std::string path = ExtractImage(settings, state, image, stored);
  std::string windows = path;
  std::replace(windows.begin() + static_cast<ptrdiff_t>(dir_.Path().size()) + 1, windows.end(), '/', '\\');
  ASSERT_NE(windows, path);
  EXPECT_EQ(Insert(image, windows), stored);
#endif
}

}  // namespace
}  // namespace quarvel
