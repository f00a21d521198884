/*
 * Builds small XOM files in memory and checks where TXom ends each container and which name it
 * gives it. For the table of rules, LoadOne wraps one row's bytes in a file whose layout makes a
 * computed end and a scanned end differ by five bytes, so Size alone tells which was used. Two
 * more tests build whole files: one without any CTNR prefix, where each container starts at the
 * end computed for the one before, and damaged ones, where the load must stop but keep what it has
 * already read. Diagnostics are collected as text, which must be empty for a sound file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/XomBuilder.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

using test::XomBuilder;
using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Zeros(size_t n) { return Bytes(n, 0); }
// The prefix takes seven bytes, the four letters and three zeros. Size leaves out the letters, so
// a container built here is expected to have 3 plus the length of its fields, up to a computed
// end.
Bytes Ctnr(const Bytes& fields) { return Cat({{'C', 'T', 'N', 'R', 0, 0, 0}, fields}); }
Bytes Long(int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
// The low byte goes first whatever the host, while Long copies the host's own byte order.
Bytes Word(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }


// Loads one container of `type` followed by five junk bytes and a "CTNR"
// container: a computed end leaves the junk outside the container, a scan
// takes it in.
struct Loaded {
  int32_t size;
  std::string name;
  std::string output;
};
Loaded LoadOne(const std::string& type, const Bytes& container, const std::string& game = "WUM",
               uint32_t xver = 1, const std::string& extra_type = "") {
  // The counts 1 and 2 of the two types add up to the ContainerCount of 3. An extra type has count
  // 0: it adds an entry to the type table, with Xver 1, but no container.
  XomBuilder b;
  b.Type(type, xver, 1).Type("Unknown", 1, 2);
  if (!extra_type.empty()) b.Type(extra_type, 1, 0);
  for (int i = 1; i <= 5; ++i) b.String("s" + std::to_string(i));
  b.Raw(Cat({container, {0x11, 0x12, 0x13, 0x14, 0x15}})).Ctnr({0xAA}).ContainerCount(3);
  TXom doc;
  CollectedDiagnostics messages;
  doc.LoadXomBytes(b.Bytes(), GameFromCode(game), messages);
  std::string out = messages.Lines();
  // With no container loaded there is nothing to ask for Size. No row expects -1, so the row fails
  // on its size and the collected messages show why.
  if (doc.LoadedCount < 1) return {-1, "", out};
  return {doc.Container(1)->Size, doc.Container(1)->Name, out};
}

struct RuleCase {
  const char* what;
  const char* type;
  Bytes bytes;
  const char* game;
  uint32_t xver;
  int32_t size;  // expected Size; the junk (5 bytes) is included for scan ends
  const char* name;
  const char* extra_type = "";
};

// Must equal the number of junk bytes LoadOne appends, since rows that end by a scan add it to
// their expected size.
constexpr int kJunk = 5;

// Some rows repeat the same bytes under another game, to pin down which games have a computed end.
// XMatrix has 3 + 52 = 55 bytes with WR, but 60 with WUM, where the scan runs on through the junk.
std::vector<RuleCase> RuleCases() {
  Bytes twenty = Zeros(20);
  // XOglTextureMap: S+27; v; +4; w = word, +2; +20; v; +68 unless w = 1.
  auto ogl = [&](uint16_t w) {
    // These 20 bytes and the 7 of the prefix make up the 27. With w = 7 the size is 23 + 1 + 4 + 2
    // + 20 + 1 + 68 = 119; with w = 1 the last 68 bytes are absent and it is 51.
    return Ctnr(Cat({Zeros(20), {0x05}, Zeros(4), Word(w), Zeros(20), {0x01}, Zeros(w == 1 ? 0 : 68)}));
  };
  // PC_LandFrame with every count 0 or 1.
  Bytes land_frame = Ctnr(Cat({{0, 0, 0, 0}, Zeros(372), {0}, {0}, {0}, Zeros(4), {0}, {0}, {1}, twenty, {1, 7},
                               twenty, {0}}));
  // XAnimClipLibrary (no prefix): v; a = 1; one name pair; b = 1 clip.
  Bytes clip_head = Cat({{0x01}, Long(1), Zeros(4), {0x01}, Long(1), Zeros(4), {0x01}});
  // The first word of a clip decides its form. Here 256 is already a key type, so the clip is 16
  // bytes long and the container 19 + 16 = 35.
  Bytes short_clip = Cat({clip_head, Word(256), Zeros(14)});  // key t = w = 256: +16
  // Here the first word is a key count, followed by two bytes and then the keys: 19 + 4 + 16 + 18
  // = 57.
  Bytes long_clip = Cat({clip_head, Word(2), Zeros(2),         // k = 2 keys
                         Word(256), Zeros(14),                  // t = 256: +16
                         Word(0), Zeros(2), Zeros(2), Zeros(8), Long(0)});  // +4 +2 +8, c = 0, +4
  // With WR, w = 257 is a key count: one key with c = 1, then 256 keys of t = 256.
  Bytes wr_clip = Cat({clip_head, Word(257), Zeros(2), Word(0), Zeros(2), Zeros(2), Zeros(8), Long(1), Zeros(24)});
  // Each key of type 256 takes 16 bytes, so these add 4096 to the 65 before them.
  for (int k = 0; k < 256; ++k) wr_clip = Cat({wr_clip, Word(256), Zeros(14)});
  // XTexFont: L = 1; 8 bytes; n = 1 and 8 bytes; L := 2; then as XSimpleShader.
  Bytes tex_font = Ctnr(Cat({{1}, Zeros(8), {1}, Zeros(8), {2}, {0, 0}, {1, 0}, Zeros(4), {2}, {0}}));
  // A name byte is an index into the strings s1 to s5: 5 gives "s5", while 0 and an index past the
  // table, such as 40, give an empty name. Rows that pick no string expect "id". In XGraphSet the
  // bytes 0x81, 1 are one varint, as the high bit says that another byte follows; so its size is 1
  // + 36 + 1 = 38. The two XTexFont rows share their bytes: an XShader entry of version 1
  // outweighs the type's own version 2, and the last byte is left out.
  return {
      {"XIndexSet, CTNR, L = 10", "XIndexSet", Ctnr(Cat({{10}, twenty})), "WUM", 1, 24, "id"},
      {"XIndexSet8, L = 5", "XIndexSet8", Ctnr(Cat({{5}, Zeros(5)})), "WUM", 1, 9, "id"},
      {"XGroup named by string 5", "XGroup", Ctnr(Cat({{0}, {2, 1, 1}, twenty, {5}, {9, 9}})), "WUM", 1,
       3 + 1 + 3 + 20 + 1 + 2 + kJunk, "s5"},
      {"XGroup named by string 0", "XGroup", Ctnr(Cat({{0}, {0}, twenty, {0}})), "WUM", 1, 3 + 1 + 1 + 20 + 1 + kJunk,
       ""},
      {"XGroup named beyond the table", "XGroup", Ctnr(Cat({{0}, {0}, twenty, {40}})), "WUM", 1,
       3 + 1 + 1 + 20 + 1 + kJunk, ""},
      {"XMatrix with WR", "XMatrix", Ctnr(Zeros(52)), "WR", 1, 55, "id"},
      {"XMatrix without WR scans", "XMatrix", Ctnr(Zeros(52)), "WUM", 1, 55 + kJunk, "id"},
      {"XSpriteSet with WR", "XSpriteSet", Ctnr(Zeros(34)), "WR", 1, 37, "id"},
      {"XSpriteSet without WR scans", "XSpriteSet", Ctnr(Zeros(34)), "W4", 1, 37 + kJunk, "id"},
      {"XDepthTest with WR", "XDepthTest", Ctnr(Zeros(13)), "WR", 1, 16, "id"},
      {"XOglTextureMap", "XOglTextureMap", ogl(7), "WUM", 1, 23 + 1 + 4 + 2 + 20 + 1 + 68, "id"},
      {"XOglTextureMap, w = 1", "XOglTextureMap", ogl(1), "WUM", 1, 23 + 1 + 4 + 2 + 20 + 1, "id"},
      {"XOglTextureMap with WR scans", "XOglTextureMap", ogl(7), "WR", 1, 23 + 96 + kJunk, "id"},
      {"XAnimClipLibrary, short clip", "XAnimClipLibrary", short_clip, "WUM", 1, 35, "id"},
      {"XAnimClipLibrary, long clip", "XAnimClipLibrary", long_clip, "WUM", 1, 57, "id"},
      {"XAnimClipLibrary, w = 257 with WR is long", "XAnimClipLibrary", wr_clip, "WR", 1,
       19 + 4 + (4 + 2 + 8 + 4 + 24) + 256 * 16, "id"},
      {"XTexFont continues as XSimpleShader (version 2: +1)", "XTexFont", tex_font, "WUM", 2, 32, "s2"},
      {"XTexFont with an XShader entry of version 1", "XTexFont", tex_font, "WUM", 2, 31, "s2", "XShader"},
      {"XSimpleShader", "XSimpleShader", Ctnr(Cat({{1}, {0}, {2, 0, 0}, Zeros(4), {3}})), "W4", 2, 3 + 1 + 1 + 3 + 4 + 1,
       "s3"},
      {"PC_LandFrame", "PC_LandFrame", land_frame, "WUM", 1, 432, "id"},
      {"XBitmapDescriptor with WUM", "XBitmapDescriptor", Cat({{1}, {0}, {0}, {1}, Zeros(4)}), "WUM", 1, 8, "id"},
      {"XBitmapDescriptor with WR", "XBitmapDescriptor", Cat({{1}, {0}, {1}, Zeros(4), Zeros(13)}), "WR", 1, 20, "id"},
      {"DetailEntityStore", "DetailEntityStore", Ctnr(Cat({{4}, {1}, Zeros(69)})), "WUM", 1, 74, "s4"},
      {"LandFrameStore names and scans", "LandFrameStore", Ctnr(Cat({{1}, Zeros(3)})), "WUM", 1, 7 + kJunk, "s1"},
      {"XShape, W4, Xver 4", "XShape", Ctnr(Cat({{0}, Zeros(3), {1, 1}, Zeros(4), {1, 1}, twenty, {2}})), "W4", 4,
       3 + 1 + 3 + 2 + 4 + 2 + 20 + 1 + kJunk, "s2"},
      {"XAnimInfo without prefix", "XAnimInfo", Zeros(5), "WUM", 1, 5, "id"},
      {"XExpandedAnimInfo with prefix", "XExpandedAnimInfo", Ctnr(Zeros(4)), "WUM", 1, 7, "id"},
      {"XInternalSampleData, WB", "XInternalSampleData", Cat({Long(3), Zeros(3)}), "WB", 1, 7, "id"},
      {"XInternalSampleData, not WB", "XInternalSampleData", Cat({Long(3), Zeros(3), Zeros(12)}), "WUM", 1, 19, "id"},
      {"XTextDescriptor, WR", "XTextDescriptor", Cat({{1}, {1}, {1}, Zeros(2), Word(2), Zeros(21), Zeros(12)}), "WR", 1,
       1 + 1 + 1 + 2 + 23 + 12, "id"},
      {"XStringResourceDetails", "XStringResourceDetails", Ctnr(Cat({{9}, {3}})), "WUM", 1, 5 + kJunk, "s3"},
      {"XVectorResourceDetails", "XVectorResourceDetails", Ctnr(Cat({Zeros(12), {5}})), "WUM", 1, 16 + kJunk, "s5"},
      {"XGraphSet", "XGraphSet", Cat({{2}, Zeros(16), {1, 1}, Zeros(16), {1, 0x81, 1}}), "WUM", 1, 1 + 36 + 1, "id"},
      {"type outside the catalogue", "XNotAType", Ctnr(Zeros(4)), "WUM", 1, 7 + kJunk, "id"},
  };
}

// A scanned end is no error: those rows must load without a message too.
TEST(ContainerHead, EveryRuleComputesItsEndOrScans) {
  for (const RuleCase& c : RuleCases()) {
    Loaded got = LoadOne(c.type, c.bytes, c.game, c.xver, c.extra_type);
    EXPECT_EQ(got.output, "") << c.what;
    EXPECT_EQ(got.size, c.size) << c.what;
    EXPECT_EQ(got.name, c.name) << c.what;
  }
}

// No CTNR stands anywhere, so a scan would find no next container to stop at, and one wrong end
// would shift all the containers after it.
TEST(ContainerHead, FileWithoutAnyPrefixLoadsThroughComputedEnds) {
  auto bytes = XomBuilder()
                   .Type("XBitmapDescriptor", 1, 2)
                   .Type("XAnimInfo", 1, 1)
                   .Type("XIndexSet8", 1, 1)
                   .Type("XCullFace", 1, 1)
                   .Raw({1, 0, 0, 1, 0, 0, 0, 0})
                   .Raw({0x81, 1, 0, 0, 0x81, 1, 0, 0, 0, 0})
                   .Raw({0, 0, 0, 0, 0})
                   .Raw({0, 0, 0, 2, 7, 7})
                   .Raw(Zeros(11))
                   .Bytes();
  TXom doc;
  CollectedDiagnostics messages;
  doc.LoadXomBytes(bytes, Game::WUM, messages);
  EXPECT_EQ(messages.Lines(), "");
  ASSERT_EQ(doc.LoadedCount, 5);
  // The second bitmap descriptor has the fields of the first, but two of its varints take two
  // bytes (0x81, 1), hence 10 instead of 8. The index set has three bytes, its length 2 and two
  // items: 6.
  const int32_t expected[] = {8, 10, 5, 6, 11};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(doc.Container(k)->Size, expected[k - 1]) << k;
    EXPECT_FALSE(doc.Container(k)->HasCtnr);
  }
}

TEST(ContainerHead, DamagedContainersStopTheLoadWithItsErrorLine) {
  struct Case {
    const char* what;
    const char* type;
    Bytes bytes;
  };
  // Most rows claim more data than the file holds: a length of 100 with two bytes left, for
  // instance. The negative ones would move the end backwards. A sample length of -8 gives 4 - 8 +
  // 12 = 8, which still lies inside the file, so comparing the end with the file size is not
  // enough to refuse it.
  const Case cases[] = {
      {"index set longer than the file", "XIndexSet", Ctnr({100, 1, 2})},
      {"varint count 2^28-1 of items to skip", "XGroup", Ctnr({0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3})},
      {"huge clip count", "XAnimClipLibrary", Cat({{1}, Long(0x7FFFFFFF), Zeros(6)})},
      {"negative sample length", "XInternalSampleData", Cat({Long(-8), Zeros(20)})},
      {"negative key block", "XAnimClipLibrary", Cat({{1}, Long(0), Long(1), {0, 0, 0, 0, 1}, Word(2), Zeros(2),
                                                      Word(0), Zeros(12), Long(-1000), Zeros(8)})},
      {"truncated land frame", "PC_LandFrame", Ctnr({0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    XomBuilder b;
    // The 11 zero bytes are a sound first container. A LoadedCount of 1 then shows that the load
    // got past it and stopped at the damaged one.
    b.Type("XCullFace", 1, 1).Type(c.type, 1, 1).Raw(Zeros(11)).Raw(c.bytes);
    TXom doc;
    CollectedDiagnostics messages;
    doc.LoadXomBytes(b.Bytes(), Game::WUM, messages);
    std::string out = messages.Lines();
    EXPECT_EQ(doc.LoadedCount, 1) << c.what;
    // Only the frame of the message is checked; the wording between the quotes may differ from
    // case to case.
    EXPECT_EQ(out.substr(0, 7), "Error \"") << c.what;
    EXPECT_NE(out.find("\" in LoadXomFileName() on [1] \n"), std::string::npos) << c.what << ": " << out;
  }
}

}  // namespace
}  // namespace quarvel
