// Image extraction and insertion in process: the file names, numbered names
// for repeated ones, the cases that stay Base64, the chain appended on the way
// back and every error line of insertion.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "util/Base64.h"
#include "image/Bitmap32.h"
#include "image/ImageSettings.h"
#include "image/ImageTransfer.h"
#include "support/TempDir.h"
#include "util/ByteReader.h"
#include "util/Errors.h"
#include "platform/Platform.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

using test::TempDir;

ImageFields Fields(int64_t width, int64_t height, int64_t mip_levels, int64_t format, std::string_view name = "",
                   std::string_view id = "id-1") {
  ImageFields f;
  f.id = id;
  f.name = name;
  f.width = width;
  f.height = height;
  f.mip_levels = mip_levels;
  f.format = format;
  return f;
}

ByteBuffer RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  ByteBuffer b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// A raw chain whose every level holds unrelated bytes (what bin and dds files
// must carry unchanged).
ByteBuffer RandomChain(int32_t w, int32_t h, int32_t bpp, int32_t levels, uint32_t seed = 1) {
  return RandomBytes(static_cast<size_t>(*RawChainBytes(w, h, bpp, levels)), seed);
}

// A raw chain whose mip levels are the box-filter levels of its top level
// (what png and tga files can give back).
ByteBuffer BoxChain(int32_t w, int32_t h, int32_t bpp, int32_t levels, uint32_t seed = 2) {
  TBitmap32 bmp;
  bmp.LoadRaw(RandomChain(w, h, bpp, 1, seed), w, h, bpp, 1);
  bmp.GenerateMips(levels - 1);
  ByteBuffer raw;
  bmp.SaveRaw(raw, bpp);
  return raw;
}

ByteBuffer ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return ByteBuffer(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(dir)) return names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ImageExtract : public ::testing::Test {
 protected:
  void SetUp() override { Use("png"); }
  void Use(std::string kind, std::string dir = "") {
    settings_.extract_images = true;
    settings_.image_format = std::move(kind);
    settings_.image_dir = dir.empty() ? dir_ / "img" : dir;
  }
  std::string Extract(const ImageFields& f, std::span<const uint8_t> bytes) {
    return ExtractImage(settings_, state_, f, bytes);
  }
  std::string ImageDir() const { return dir_ / "img"; }

  TempDir dir_;
  TXImg settings_;
  ImageExtractor state_;
};

TEST(ImageFileNames, LastNameComponentOrTheIdMadeSafe) {
  struct Case {
    const char* name;
    const char* id;
    const char* kind;
    const char* expected;
  };
  const Case cases[] = {
      {"Textures/Level1/wood.tga", "id-1", "png", "wood.png"},
      {"Textures\\Level1\\wood.tga", "id-1", "png", "wood.png"},
      {"C:wood.tga", "id-1", "tga", "wood.tga"},
      {"sky", "sky-3", "dds", "sky-3.dds"},
      {"a.b.c", "id-1", "png", "a.b.png"},
      {"Textures/Level1/", "id-4", "bin", "id-4.bin"},
      // Ids come from container names: nothing in them may lead out of the directory.
      {"", "../../etc/passwd", "tga", "____etc_passwd.tga"},
      {"sub\\dir", "a\\b:c*?\"<>|", "bin", "a_b_c______.bin"},
      {"", "..", "png", "_.png"},
      {"", "", "png", "_.png"},
      {"tab\there.tga", "id-1", "png", "tab_here.png"},
  };
  for (const Case& c : cases) {
    ImageFields f;
    f.name = c.name;
    f.id = c.id;
    EXPECT_EQ(ImageFileName(f, c.kind), c.expected) << c.name << " / " << c.id;
  }
}

TEST_F(ImageExtract, WritesIntoTheImageDirectoryCreatedOnFirstUse) {
  // No trailing separator and no directory yet: created, and its completed
  // name kept (with the system's own separator added).
  ASSERT_FALSE(std::filesystem::exists(ImageDir()));
  ByteBuffer raw = BoxChain(8, 4, 32, 4);
  const std::string dir = ImageDir() + kPathSeparator;
  EXPECT_EQ(Extract(Fields(8, 4, 4, 1, "Textures/Level1/wood.tga"), raw), dir + "wood.png");
  EXPECT_EQ(state_.dir, dir);
  EXPECT_EQ(Extract(Fields(8, 4, 4, 1, "sky", "sky-3"), raw), dir + "sky-3.png");
  EXPECT_EQ(FilesIn(ImageDir()), (std::vector<std::string>{"sky-3.png", "wood.png"}));
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"img"}));
}

TEST_F(ImageExtract, RepeatedNamesGetNumberedFiles) {
  Use("bin");
  const std::string d = ImageDir() + kPathSeparator;
  struct Image {
    const char* name;
    const char* id;
    const char* path;
  };
  // Names that end alike, names that differ only in case, a name that is a
  // numbered variant itself, and two nameless images of one id.
  const Image images[] = {
      {"a/wood.tga", "id-1", "wood.bin"},   {"b/wood.tga", "id-2", "wood-1.bin"},
      {"Wood.png", "id-3", "Wood-2.bin"},   {"wood-1.dds", "id-4", "wood-1-1.bin"},
      {"c/wood.tga", "id-5", "wood-3.bin"}, {"", "same", "same.bin"},
      {"", "same", "same-1.bin"},
  };
  for (size_t i = 0; i < std::size(images); ++i) {
    ByteBuffer bytes = RandomBytes(10 + i, static_cast<uint32_t>(i));
    ASSERT_EQ(Extract(Fields(1, 1, 1, 9, images[i].name, images[i].id), bytes), d + images[i].path);
    EXPECT_EQ(ReadFile(d + images[i].path), bytes) << images[i].path;
  }
  EXPECT_EQ(FilesIn(ImageDir()).size(), std::size(images));
}

TEST_F(ImageExtract, DataThatCannotBecomeThePictureStayBase64) {
  const ByteBuffer chain = RandomChain(4, 4, 32, 3);
  ByteBuffer longer = chain;
  longer.push_back(7);
  const ByteBuffer deep_chain = RandomChain(1, 1, 32, 33);
  ImageFields no_width = Fields(4, 4, 3, 1);
  no_width.width.reset();
  struct Case {
    const char* what;
    ImageFields fields;
    std::span<const uint8_t> bytes;
  };
  const Case cases[] = {
      {"a palette format", Fields(4, 4, 3, 7), chain},
      {"DXT1 data of another size", Fields(4, 4, 3, 9), chain},
      {"negative format", Fields(4, 4, 3, -1), chain},
      {"short data", Fields(4, 4, 3, 1), std::span(chain).first(chain.size() - 1)},
      {"data beyond the chain", Fields(4, 4, 3, 1), longer},
      {"chain of a larger image", Fields(8, 4, 3, 1), chain},
      {"no Width", no_width, chain},
      {"zero width", Fields(0, 4, 3, 1), chain},
      {"more levels than a DDS holds", Fields(1, 1, 33, 1), deep_chain},
  };
  for (const char* kind : {"png", "tga", "dds"}) {
    Use(kind);
    for (const Case& c : cases)
      EXPECT_EQ(Extract(c.fields, c.bytes), Base64EncodeBytes(c.bytes)) << kind << ": " << c.what;
  }
  EXPECT_TRUE(FilesIn(ImageDir()).empty());

  // Without "-ximg-file" nothing is written, whatever the kind; with "bin"
  // every format goes to a file.
  settings_.extract_images = false;
  EXPECT_EQ(Extract(Fields(4, 4, 3, 1, "wood.tga"), chain), Base64EncodeBytes(chain));
  EXPECT_TRUE(FilesIn(ImageDir()).empty());
  Use("bin");
  EXPECT_EQ(Extract(Fields(4, 4, 3, 9, "dxt.tga"), longer), ImageDir() + kPathSeparator + "dxt.bin");
  EXPECT_EQ(ReadFile(ImageDir() + "/dxt.bin"), longer);
}

TEST_F(ImageExtract, DdsFileHoldsEveryLevel) {
  Use("dds");
  const ByteBuffer raw = RandomChain(4, 4, 32, 3);
  const std::string path = Extract(Fields(4, 4, 3, 1, "t.x"), raw);
  const ByteBuffer dds = ReadFile(path);
  ASSERT_EQ(dds.size(), 128u + (16 + 4 + 1) * 4);
  EXPECT_EQ(ByteReader::Load32(dds.data() + 28), 3u);  // mip-map count
  // First stored pixel of the file's top row: the raw chain's last top-level
  // row (raw rows run bottom up), bytes swapped to blue, green, red, alpha.
  const uint8_t* top_row = raw.data() + 3 * 4 * 4;
  EXPECT_EQ(std::vector<uint8_t>(dds.begin() + 128, dds.begin() + 132),
            (std::vector<uint8_t>{top_row[2], top_row[1], top_row[0], top_row[3]}));
}

// Extracting and inserting again gives the container's bytes back: any data
// through bin and dds, box-filter chains through png and tga; full chains and
// chains shorter than the full one.
TEST_F(ImageExtract, RoundTripsGiveTheBytesBack) {
  struct Size {
    int32_t w, h, levels;
  };
  const Size sizes[] = {{64, 32, 7}, {5, 3, 2}, {16, 16, 1}, {1, 1, 3}};
  for (const char* kind : {"bin", "dds", "png", "tga"}) {
    const bool exact_levels = std::string_view(kind) == "bin" || std::string_view(kind) == "dds";
    for (int64_t format : {0, 1}) {
      for (const Size& s : sizes) {
        Use(kind);
        const int32_t bpp = format == 0 ? 24 : 32;
        const ByteBuffer raw =
            exact_levels ? RandomChain(s.w, s.h, bpp, s.levels) : BoxChain(s.w, s.h, bpp, s.levels);
        const ImageFields f = Fields(s.w, s.h, s.levels, format, "tex.tga");
        const std::string path = Extract(f, raw);
        ASSERT_NE(path, Base64EncodeBytes(raw)) << kind;
        ByteBuffer back;
        InsertImage(f, path, back);
        EXPECT_EQ(back, raw) << kind << " format " << format << " " << s.w << "x" << s.h << " levels " << s.levels;
      }
    }
  }
}

TEST(ImageCheck, FormatValuesInLowerCaseAndOnlyTheFour) {
  EXPECT_EQ(CheckedImageFormat("PNG"), "png");
  EXPECT_EQ(CheckedImageFormat("Dds"), "dds");
  EXPECT_EQ(CheckedImageFormat("bin"), "bin");
  for (const char* bad : {"jpg", "", "png ", "tgax"}) {
    try {
      CheckedImageFormat(bad);
      ADD_FAILURE() << bad;
    } catch (const RunError& e) {
      EXPECT_EQ(std::string(e.what()), "Error: -ximg-file " + std::string(bad) +
                                           " not supported, use bin, dds, png or tga");
    }
  }
}

class ImageInsert : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const ByteBuffer& bytes) {
    dir_.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return dir_ / name;
  }
  static ByteBuffer Png(int32_t w, int32_t h) {
    TBitmap32 bmp;
    bmp.LoadRaw(RandomChain(w, h, 32, 1), w, h, 32, 1);
    ByteBuffer png;
    bmp.SaveToPng(png);
    return png;
  }
  // The message InsertImage ends the run with, or "" when it does not.
  static std::string ErrorOf(const ImageFields& f, const std::string& text) {
    ByteBuffer out;
    try {
      InsertImage(f, text, out);
    } catch (const RunError& e) {
      EXPECT_TRUE(out.empty());
      return e.what();
    }
    return "";
  }

  TempDir dir_;
};

TEST_F(ImageInsert, TextsWithoutAFileNameAreBase64) {
  ByteBuffer out{9};
  InsertImage(Fields(1, 1, 1, 1), "AQID", out);
  InsertImage(Fields(1, 1, 1, 1), "", out);
  EXPECT_EQ(out, (ByteBuffer{9, 1, 2, 3}));
}

TEST_F(ImageInsert, ErrorLines) {
  const std::string png = Write("wide.png", Png(128, 64));
  const std::string jpg = Write("photo.jpg", Png(4, 4));
  ByteBuffer tga8(18 + 8, 0);
  tga8[2] = 2;  // uncompressed true colour, 2 x 2, 8 bits per pixel
  tga8[12] = 2;
  tga8[14] = 2;
  tga8[16] = 8;
  const std::string tga = Write("depth8.tga", tga8);
  const std::string missing = dir_ / "gone.png";
  ImageFields no_mips = Fields(128, 64, 1, 1, "", "id-7");
  no_mips.mip_levels.reset();

  struct Case {
    ImageFields fields;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {Fields(128, 64, 1, 1), missing, "Error: File " + missing + " not exist"},
      // The missing file is reported before the format.
      {Fields(128, 64, 1, 9), missing, "Error: File " + missing + " not exist"},
      {Fields(128, 64, 1, 7), png, "Error: kImageFormat kImageFormat_P8 not supported"},
      {Fields(128, 64, 1, 26), png, "Error: kImageFormat kImageFormat_Count not supported"},
      {Fields(128, 64, 1, 27), png, "Error: kImageFormat 27 not supported"},
      {Fields(128, 64, 1, -1), png, "Error: kImageFormat -1 not supported"},
      {Fields(128, 128, 1, 1), png, "Error: WxH = 128 x 64 is not correct"},
      // Forms that are not read are named, with what to save instead.
      {Fields(4, 4, 1, 0), jpg, "Error: " + jpg + " is a JPEG picture; save it as PNG, TGA or DDS"},
      {Fields(2, 2, 1, 0), tga,
       "Error: " + tga + " is an 8-bit true-colour TGA; save it as a 24- or 32-bit TGA (uncompressed or RLE) or as PNG"},
      {no_mips, png, "Error: XImage id-7 has no integer MipLevels"},
      {Fields(128, 64, 33, 1, "", "id-8"), png, "Error: XImage id-8 MipLevels 33 is more than a picture can carry"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.fields, c.text), c.message) << c.text;
}

TEST_F(ImageInsert, BinFilesAreAppendedWhole) {
  const ByteBuffer bytes = RandomBytes(77, 5);
  const std::string path = Write("any.BIN", bytes);
  ImageFields nothing;  // no Width, Height, MipLevels or Format needed
  ByteBuffer out{1};
  InsertImage(nothing, path, out);
  ASSERT_EQ(out.size(), 78u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin() + 1));
}

TEST_F(ImageInsert, PicturesGetExactlyTheAnnouncedLevels) {
  // Kind compared in lower case; white space around the path as an editor may leave it.
  const std::string png = Write("big.PNG", Png(256, 256));
  TBitmap32 expected;
  expected.LoadFromPng(ReadFile(png));

  // MipLevels 9 is the full chain: 65536 + 16384 + ... + 1 pixels of 4 bytes.
  ByteBuffer out;
  InsertImage(Fields(256, 256, 9, 1), "\n  " + png + "  \n", out);
  EXPECT_EQ(out.size(), (65536u + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1) * 4);
  expected.GenerateMips();
  ByteBuffer full;
  expected.SaveRaw(full, 32);
  EXPECT_EQ(out, full);

  // A chain shorter than the full one stays as long as announced (3 bytes a pixel for format 0).
  out.clear();
  InsertImage(Fields(256, 256, 3, 0), png, out);
  EXPECT_EQ(out.size(), (65536u + 16384 + 4096) * 3);
  out.clear();
  InsertImage(Fields(256, 256, 0, 0), png, out);
  EXPECT_EQ(out.size(), 65536u * 3);
}

TEST_F(ImageInsert, DdsLevelsAreKeptAsFarAsAnnounced) {
  // A DDS file with four levels of unrelated pixels (no box filter could make them).
  const ByteBuffer raw = RandomChain(8, 8, 32, 4);
  TBitmap32 bmp;
  bmp.LoadRaw(raw, 8, 8, 32, 4);
  ByteBuffer dds;
  bmp.SaveToDds(dds, 32);
  const std::string path = Write("levels.dds", dds);

  ByteBuffer out;
  InsertImage(Fields(8, 8, 4, 1), path, out);
  EXPECT_EQ(out, raw);
  // Fewer levels announced: the first ones, as the file has them.
  out.clear();
  InsertImage(Fields(8, 8, 2, 1), path, out);
  EXPECT_EQ(out, ByteBuffer(raw.begin(), raw.begin() + (64 + 16) * 4));
  // More announced: the file's levels, then box-filter levels of the top.
  out.clear();
  InsertImage(Fields(8, 8, 5, 1), path, out);
  ASSERT_EQ(out.size(), raw.size() + 4);
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));
  bmp.GenerateMips(4);
  ByteBuffer boxed;
  bmp.SaveRaw(boxed, 32);
  EXPECT_EQ(out, boxed);
}

}  // namespace
}  // namespace quarvel
