// Image files with the real program: XOM -> archive with picture files ->
// XOM, the names the files get, the "-ximg-file" check and the error lines
// of insertion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <random>
#include <string>
#include <vector>

#include "decode/DecodeSupport.h"
#include "image/Bitmap32.h"
#include "support/RunBinary.h"
#include "support/SchemeTexts.h"
#include "support/TempDir.h"
#include "support/XomBuilder.h"
#include "platform/Platform.h"

namespace quarvel {
namespace {

using test::Fields;
using test::ProcessResult;
using test::TempDir;
using test::XomBuilder;

// A node that holds images.
constexpr char kImageNodeType[] = R"(    <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1">
      <Images Xtype="XCollection" href="XImage"/>
    </XNode>
)";
const std::string kScheme = test::SchemeText({kImageNodeType, test::XImageType('2')});

struct Image {
  std::string name;
  int32_t width, height, levels, format;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// Pixel data of any content for every level (what bin and dds files carry).
Image RandomImage(std::string name, int32_t w, int32_t h, int32_t levels, int32_t format, uint32_t seed) {
  const int32_t bpp = format == 0 ? 24 : 32;
  return {std::move(name), w, h, levels, format,
          RandomBytes(static_cast<size_t>(*RawChainBytes(w, h, bpp, levels)), seed)};
}

// Mip levels made by the box filter from a random top level (what png and
// tga files give back).
Image BoxImage(std::string name, int32_t w, int32_t h, int32_t levels, int32_t format, uint32_t seed) {
  Image img = RandomImage(std::move(name), w, h, 1, format, seed);
  const int32_t bpp = format == 0 ? 24 : 32;
  TBitmap32 bmp;
  bmp.LoadRaw(img.data, w, h, bpp, 1);
  bmp.GenerateMips(levels - 1);
  ByteBuffer chain;
  bmp.SaveRaw(chain, bpp);
  img.data.assign(chain.begin(), chain.end());
  img.levels = levels;
  return img;
}

// A root XNode listing the images, then one XImage container each. The
// names must come in ascending order: the program's writer lays the string
// data out sorted, so only then does a round trip give these bytes back.
std::vector<uint8_t> XomWith(const std::vector<Image>& images, const std::string& image_type = "XImage") {
  XomBuilder b;
  b.Type("XNode", 1, 1, test::GuidBytes(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}));
  b.Type(image_type, 1, static_cast<int32_t>(images.size()), test::GuidBytes(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}));
  Fields root;
  root.Var(static_cast<uint32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) root.Var(static_cast<uint32_t>(2 + i));
  b.Ctnr(root);
  for (size_t i = 0; i < images.size(); ++i) {
    const Image& img = images[i];
    b.String(img.name);
    Fields f;
    f.Var(static_cast<uint32_t>(1 + i))
        .U32(static_cast<uint32_t>(img.width))
        .U32(static_cast<uint32_t>(img.height))
        .U32(static_cast<uint32_t>(img.levels))
        .U32(static_cast<uint32_t>(img.format))
        .Var(static_cast<uint32_t>(img.data.size()));
    std::vector<uint8_t> bytes = f.Bytes();
    bytes.insert(bytes.end(), img.data.begin(), img.data.end());
    b.Ctnr(bytes);
  }
  return b.Root(1).Bytes();
}

class ImageRun : public ::testing::Test {
 protected:
  void SetUp() override { work_.Write("XOMSCHM.dat", kScheme); }
  ProcessResult Run(const std::vector<std::string>& args) {
    return test::RunBinaryIn(QUARVEL_BINARY, work_.Path(), args, capture_.Path());
  }
  // XOM -> archive, with `args` after the input name; the archive's text.
  std::string ToXml(const std::vector<uint8_t>& xom, std::vector<std::string> args) {
    XomBuilder::WriteBytes(work_ / "level.xom", xom);
    args.insert(args.begin(), "level.xom");
    ProcessResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::filesystem::remove(work_ / "level.xom");
    return work_.Read("level.xml");
  }
  // Archive -> XOM; the XOM file's bytes.
  std::string ToXom() {
    ProcessResult r = Run({"level.xml"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return work_.Read("level.xom");
  }
  std::string RoundTrip(const std::vector<uint8_t>& xom, const std::vector<std::string>& args) {
    ToXml(xom, args);
    return ToXom();
  }
  static std::string Text(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }
  std::vector<std::string> Files(const std::string& dir = "") const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(PathFromUtf8(work_ / dir))) {
      const std::u8string name = e.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir work_;
  TempDir capture_;
};

TEST_F(ImageRun, Base64ArchiveGivesTheSameXom) {
  // The reference for the picture round trips below: without image files the
  // hand-built XOM comes back byte for byte.
  const std::vector<uint8_t> xom = XomWith({RandomImage("a.tga", 4, 2, 3, 1, 1)});
  EXPECT_EQ(RoundTrip(xom, {}), Text(xom));
}

TEST_F(ImageRun, FileNamesAndPngRoundTrip) {
  const std::vector<Image> images = {
      BoxImage("Other\\wood.tga", 2, 2, 2, 0, 4),
      BoxImage("Textures/Level1/wood.tga", 16, 8, 5, 1, 1),  // same file name as the first
      BoxImage("a.b.c", 4, 4, 1, 1, 3),
      BoxImage("sky", 8, 8, 4, 0, 2),
  };
  const std::vector<uint8_t> xom = XomWith(images);
  // The kind in upper case is taken in lower case.
  const std::string xml = ToXml(xom, {"-ximg-file", "PNG", "-ximg-dir", "shots"});
  pugi::xml_document archive;
  test::Parse(archive, xml);
  std::vector<std::string> data_texts;
  std::string sky_id;
  for (pugi::xml_node object : test::Objects(archive)) {
    if (std::string_view(object.name()) != "XImage") continue;
    data_texts.push_back(object.child("Data").text().get());
    if (std::string_view(object.child("Name").text().get()) == "sky") sky_id = object.attribute("id").value();
  }
  ASSERT_FALSE(sky_id.empty()) << xml;
  const std::string shots = std::string("shots") + kPathSeparator;
  EXPECT_EQ(data_texts,
            (std::vector<std::string>{shots + "wood.png", shots + "wood-1.png", shots + "a.b.png", shots + sky_id + ".png"}))
      << xml;
  std::vector<std::string> expected_files = {"a.b.png", sky_id + ".png", "wood-1.png", "wood.png"};
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(Files("shots"), expected_files);

  // The pictures show the images the right way up: the first row of the PNG
  // is the last row of the raw top level.
  TBitmap32 wood;
  std::string png = work_.Read("shots/wood-1.png");
  wood.LoadFromPng(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()));
  ASSERT_EQ(wood.Width(), 16);
  ASSERT_EQ(wood.Height(), 8);
  const uint8_t* last_raw_row = images[1].data.data() + 7 * 16 * 4;
  EXPECT_EQ(*wood.PixelAddress(0, 0), uint32_t{last_raw_row[2]} | uint32_t{last_raw_row[1]} << 8 |
                                          uint32_t{last_raw_row[0]} << 16 | uint32_t{last_raw_row[3]} << 24);

  EXPECT_EQ(ToXom(), Text(xom));
}

// Every kind gives the XOM back byte for byte, whatever the pixel data and
// mip levels: full chains, a chain shorter than the full one, a DXT1
// texture, and a palette format that stays Base64 (or, with bin, goes to a
// file as it is), which one line counts.
TEST_F(ImageRun, EveryKindRoundTripsByteForByte) {
  for (const char* kind : {"bin", "dds", "png", "tga"}) {
    const bool bin = std::string_view(kind) == "bin";
    const std::vector<uint8_t> xom = XomWith({
        Image{"compressed.tga", 8, 8, 1, 9, RandomBytes(32, 9)},
        RandomImage("flat.tga", 3, 7, 1, 1, 7),
        RandomImage("full.tga", 64, 32, 7, 0, 5),
        Image{"palette.tga", 4, 4, 1, 7, RandomBytes(16, 8)},
        RandomImage("partial.tga", 5, 3, 2, 1, 6),
    });
    XomBuilder::WriteBytes(work_ / "level.xom", xom);
    ProcessResult r = Run({"level.xom", "-ximg-file", kind, "-ximg-dir", kind, "-verify"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Verify: level.xom converts back byte for byte."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("1 texture stayed Base64 text: 1 of kImageFormat_P8.") != std::string::npos, !bin) << r.out;
    std::filesystem::remove(work_ / "level.xom");
    EXPECT_EQ(ToXom(), Text(xom)) << kind;
    EXPECT_EQ(Files(kind).size(), bin ? 5u : 4u) << kind;
  }
}

TEST_F(ImageRun, UnknownKindEndsTheRunBeforeAnythingIsWritten) {
  XomBuilder::WriteBytes(work_ / "level.xom", XomWith({BoxImage("wood.tga", 4, 4, 3, 1, 1)}));
  ProcessResult r = Run({"level.xom", "-ximg-file", "jpg"});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.out, "Xgame = WUM\nError: -ximg-file jpg not supported, use bin, dds, png or tga\n");
  EXPECT_EQ(Files(), (std::vector<std::string>{"XOMSCHM.dat", "level.xom"}));
}

// Texture names longer than a file system allows are cut to 120 bytes before
// the extension, never inside a character, and numbered like any other name
// already taken; the archive names the files written, and they come back.
TEST_F(ImageRun, LongTextureNamesAreCutAtACharacterBoundary) {
  std::string ascii(300, 'a');
  std::string wide = "x";  // one byte, then three-byte characters: 120 falls inside one
  for (int i = 0; i < 299; ++i) wide += "\u6C34";
  const std::vector<Image> images = {
      BoxImage(ascii + ".tga", 4, 4, 3, 1, 1),
      BoxImage(ascii + "b.tga", 2, 2, 2, 0, 2),  // the same first 120 bytes
      BoxImage(wide + ".tga", 4, 2, 1, 1, 3),
  };
  const std::vector<uint8_t> xom = XomWith(images);
  const std::string xml = ToXml(xom, {"-ximg-file", "png"});

  const std::string cut_ascii(120, 'a');
  const std::string cut_wide = wide.substr(0, 1 + 39 * 3);
  std::vector<std::string> expected = {cut_ascii + ".png", cut_ascii + "-1.png", cut_wide + ".png"};
  for (const std::string& name : expected) EXPECT_NE(xml.find(">" + name + "</Data>"), std::string::npos) << name;
  expected.insert(expected.end(), {"XOMSCHM.dat", "level.xml"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(), expected);
  EXPECT_EQ(ToXom(), Text(xom));
}

// An image file never replaces the run's own files: a XOM input named like
// a picture, whose image would take exactly that name, gets a numbered file.
TEST_F(ImageRun, ImageFilesNeverReplaceTheInputOrTheOutput) {
  const std::vector<uint8_t> xom = XomWith({BoxImage("tex.tga", 4, 4, 3, 1, 1), BoxImage("out.tga", 4, 4, 3, 1, 2)});
  XomBuilder::WriteBytes(work_ / "tex.png", xom);
  ProcessResult r = Run({"-xom", "tex.png", "-out", "out.png", "-ximg-file", "png"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(work_.Read("tex.png"), Text(xom));
  EXPECT_EQ(work_.Read("out.png").substr(0, 5), "<?xml");
  const std::string archive = work_.Read("out.png");
  EXPECT_NE(archive.find(">tex-1.png</Data>"), std::string::npos) << archive;
  EXPECT_NE(archive.find(">out-1.png</Data>"), std::string::npos) << archive;
  EXPECT_EQ(Files(), (std::vector<std::string>{"XOMSCHM.dat", "out-1.png", "out.png", "tex-1.png", "tex.png"}));
}

// The three error lines of insertion, each for an archive edited after
// extraction: the run ends with exit 2 and writes no XOM file.
// An edited picture converts with one warning per texture at the data
// element: a DXT texture compressed again, an A1 texture's soft alpha.
TEST_F(ImageRun, EditedPicturesWarnWithTheirPlace) {
  const std::vector<uint8_t> xom = XomWith({Image{"crate.tga", 8, 4, 1, 9, RandomBytes(16, 3)},
                                            Image{"glow.tga", 2, 2, 1, 4, RandomBytes(8, 4)}});
  ToXml(xom, {"-ximg-file", "png"});
  TBitmap32 picture;
  picture.SetSize(8, 4);
  ByteBuffer crate;
  picture.SaveToPng(crate);
  work_.Write("crate.png", Text(crate));
  picture.SetSize(2, 2);
  picture.Pixels()[0] = 0x80FFFFFF;
  ByteBuffer glow;
  picture.SaveToPng(glow);
  work_.Write("glow.png", Text(glow));
  ProcessResult r = Run({"level.xml"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Warning: level.xml:18:7: <XImage id=\"id-1\">, field Data: crate.png was compressed again "
                       "as DXT1\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Warning: level.xml:26:7: <XImage id=\"id-2\">, field Data: glow.png has 1 pixel with an alpha other than 0 or 255; A1R5G5B5 keeps one bit "
                       "of alpha (below 128 becomes 0, else 255)\n"),
            std::string::npos)
      << r.out;
}

TEST_F(ImageRun, InsertionErrorsEndTheRunWithoutOutput) {
  const std::string xml = ToXml(XomWith({BoxImage("wood.tga", 16, 8, 5, 1, 1)}), {"-ximg-file", "png"});
  ASSERT_NE(xml.find(">wood.png</Data>"), std::string::npos) << xml;
  const std::string png = work_.Read("wood.png");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string edited = xml;
    size_t at = edited.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? edited : edited.replace(at, from.size(), to);
  };
  struct Case {
    std::string archive;
    std::string file;  // written beside the archive when `bytes` is not empty
    std::string bytes;
    std::string message;
  };
  // A BC6H texture as texture tools save it: the DX10 header names DXGI format 95.
  std::string bc6h(148 + 16 * 8, '\0');
  const uint32_t bc6h_header[] = {0x20534444, 124, 0x1007, 8, 16};
  std::memcpy(bc6h.data(), bc6h_header, sizeof bc6h_header);
  const uint32_t bc6h_format[] = {32, 0x4, 0x30315844 /* DX10 */};
  std::memcpy(bc6h.data() + 76, bc6h_format, sizeof bc6h_format);
  const uint32_t dx10[] = {95, 3, 0, 1, 0};
  std::memcpy(bc6h.data() + 128, dx10, sizeof dx10);
  // A TGA of the picture cut off after 100 bytes.
  TBitmap32 picture;
  picture.SetSize(16, 8);
  ByteBuffer tga;
  picture.SaveToTga(tga, 32);
  const std::string data = ">wood.png</Data>";
  const Case cases[] = {
      {xml, "wood.png", "", "Error: File wood.png not exist"},
      {replaced("<Format>1</Format>", "<Format>7</Format>"), "wood.png", png,
       "Error: kImageFormat kImageFormat_P8 not supported"},
      {replaced("<Width>16</Width>", "<Width>32</Width>"), "wood.png", png, "Error: WxH = 16 x 8 is not correct"},
      {replaced(data, ">wood.dds</Data>"), "wood.dds", bc6h,
       "Error: wood.dds is a BC6H-compressed DDS; save it uncompressed (32-bit BGRA) or as DXT1/DXT5"},
      {replaced(data, ">wood.tga</Data>"), "wood.tga", std::string(tga.begin(), tga.begin() + 100),
       "Error: wood.tga is cut off: its pixels need 512 bytes after the header, the file has 82"},
      {replaced(data, ">wood.JPEG</Data>"), "wood.JPEG", png,
       "Error: wood.JPEG is a JPEG picture; save it as PNG, TGA or DDS"},
      {replaced(data, ">wood.bmp</Data>"), "wood.bmp", png, "Error: wood.bmp is a BMP picture; save it as PNG, TGA or DDS"},
      {replaced(data, ">wood.webp</Data>"), "wood.webp", "", "Error: File wood.webp not exist"},
      {replaced(data, ">wood.p</Data>"), "wood.p", png,
       "Error: wood.p is a .p file, which is not read as a picture; save it as PNG, TGA or DDS"},
  };
  for (const Case& c : cases) {
    work_.Write("level.xml", c.archive);
    std::filesystem::remove(work_ / "wood.png");
    if (!c.bytes.empty()) work_.Write(c.file, c.bytes);
    ProcessResult r = Run({"level.xml"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    // The place is the data element that names the picture.
    EXPECT_EQ(r.out, "Xgame = WUM\n" + c.message + "\n  at level.xml:17:7 in <XImage id=\"id-1\">, field Data\n");
    EXPECT_FALSE(work_.Exists("level.xom")) << c.message;
  }
}

// Image fields are field elements, matched without regard to letter case
// both ways: a scheme that spells them in other cases still gets its
// pictures, and an archive whose image fields a hand edit wrote in yet
// other cases still reads them back, to the same bytes.
TEST_F(ImageRun, ImageFieldNamesMatchIgnoringLetterCase) {
  std::string scheme = kScheme;
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"Name>", "NAME>"}, {"Width>", "width>"}, {"MipLevels>", "mipLevels>"}}) {
    for (size_t at = scheme.find(from); at != std::string::npos; at = scheme.find(from, at + to.size()))
      scheme.replace(at, from.size(), to);
  }
  work_.Write("XOMSCHM.dat", scheme);
  const std::vector<uint8_t> xom = XomWith({BoxImage("wood.tga", 8, 4, 4, 1, 3)});
  std::string xml = ToXml(xom, {"-ximg-file", "png"});
  ASSERT_NE(xml.find(">wood.png</Data>"), std::string::npos) << xml;
  ASSERT_NE(xml.find("<width>8</width>"), std::string::npos) << xml;
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"<width>8</width>", "<WIDTH>8</WIDTH>"}, {"<Height>4</Height>", "<height>4</height>"}}) {
    const size_t at = xml.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << xml;
    xml.replace(at, from.size(), to);
  }
  work_.Write("level.xml", xml);
  EXPECT_EQ(ToXom(), Text(xom));
}

// Whether an object's data are a picture goes by its element's name, as on
// the way back: a type-table entry that names the image type in another
// case is no catalogue type, yet its objects are "XImage" elements.
TEST_F(ImageRun, ImageObjectsAreTheXImageElements) {
  const std::string xml = ToXml(XomWith({BoxImage("wood.tga", 4, 4, 3, 1, 5)}, "ximage"), {"-ximg-file", "png"});
  EXPECT_NE(xml.find("<XImage id="), std::string::npos) << xml;
  EXPECT_NE(xml.find(">wood.png</Data>"), std::string::npos) << xml;
  const std::vector<std::string> files = Files();
  EXPECT_NE(std::find(files.begin(), files.end(), "wood.png"), files.end());
}

}  // namespace
}  // namespace quarvel
