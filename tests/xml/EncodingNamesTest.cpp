// The encoding names the Windows build converts by, and its own decoding of
// UTF-16 and UTF-32 (the table is plain data, so it is checked on every
// system).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml/EncodingNames.h"

namespace quarvel {
namespace {

TEST(EncodingNames, WindowsCodePagesOfTheNamesDeclarationsWrite) {
  struct Case {
    const char* name;
    uint32_t code_page;
  };
  const Case cases[] = {
      {"ISO-8859-1", 28591}, {"iso_8859-15", 28605}, {"ISO-8859-11", 874}, {"ISO-8859-10", 0},
      {"latin1", 28591},     {"Shift_JIS", 932},     {"EUC-KR", 949},      {"KOI8-R", 20866},
      {"windows-1252", 1252}, {"CP437", 437},         {"ibm850", 850},      {"ms936", 936},
      {"cp123456", 0},       {"windows-", 0},        {"CP12a", 0},         {"UTF-8", 0},
      {"UTF-16LE", 0},       {"no such", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsCodePageOf(c.name), c.code_page) << c.name;
}

TEST(EncodingNames, UnicodeFormsNeedTheirByteOrder) {
  ASSERT_TRUE(UnicodeFormOf("UTF-16LE"));
  EXPECT_EQ(UnicodeFormOf("utf_16le")->width, 2u);
  EXPECT_FALSE(UnicodeFormOf("UTF-16LE")->big_endian);
  EXPECT_TRUE(UnicodeFormOf("utf-32be")->big_endian);
  EXPECT_EQ(UnicodeFormOf("UTF32BE")->width, 4u);
  EXPECT_FALSE(UnicodeFormOf("UTF-16"));
  EXPECT_FALSE(UnicodeFormOf("UCS-2"));
  EXPECT_FALSE(UnicodeFormOf("UTF-8"));
}

std::string Decoded(const std::vector<uint8_t>& in, UnicodeForm form, size_t& end) {
  std::vector<char> out;
  end = DecodeUnicode(in.data(), in.size(), form, out);
  return std::string(out.begin(), out.end());
}

// Each case: the bytes, where decoding stops and what came out before.
TEST(EncodingNames, DecodesUnicodeUpToTheFirstUnitThatIsNoCharacter) {
  struct Case {
    std::vector<uint8_t> in;
    UnicodeForm form;
    size_t end;
    std::string text;
  };
  const Case cases[] = {
      {{'A', 0, 0xE4, 0, 0xAC, 0x20}, {2, false}, 6, "A\xC3\xA4\xE2\x82\xAC"},          // A, U+00E4, U+20AC
      {{0xD8, 0x3D, 0xDE, 0x00}, {2, true}, 4, "\xF0\x9F\x98\x80"},                    // U+1F600, a pair
      {{'A', 0, 0x3D, 0xD8, 'B', 0}, {2, false}, 2, "A"},                              // high without low
      {{'A', 0, 0x00, 0xDC}, {2, false}, 2, "A"},                                      // low alone
      {{'A', 0, 0x3D, 0xD8}, {2, false}, 2, "A"},                                      // pair cut off
      {{'A', 0, 'B'}, {2, false}, 2, "A"},                                             // half a unit
      {{0, 0, 0, 'A', 0, 0x01, 0xF6, 0x00}, {4, true}, 8, "A\xF0\x9F\x98\x80"},        // UTF-32BE
      {{'A', 0, 0, 0, 0, 0, 0x11, 0}, {4, false}, 4, "A"},                             // past U+10FFFF
  };
  for (const Case& c : cases) {
    size_t end = 0;
    EXPECT_EQ(Decoded(c.in, c.form, end), c.text);
    EXPECT_EQ(end, c.end);
  }
}

}  // namespace
}  // namespace quarvel
