// Letter case and blanks of ASCII text.
#include <gtest/gtest.h>

#include "util/AsciiText.h"

namespace quarvel {
namespace {

// Only A..Z and a..z change: the bytes of a UTF-8 letter ("Ä" is C3 84,
// "ä" C3 A4) and the characters next to the letters in ASCII stay.
TEST(AsciiText, CaseChangesAsciiLettersAlone) {
  EXPECT_EQ(AsciiLower("LeVeL.XoM"), "level.xom");
  EXPECT_EQ(AsciiUpper("utf-8"), "UTF-8");
  EXPECT_EQ(AsciiLower("\xC3\x84@[`{Z"), "\xC3\x84@[`{z");
  EXPECT_EQ(AsciiUpper("\xC3\xA4@[`{a"), "\xC3\xA4@[`{A");
  EXPECT_TRUE(EqualsIgnoringCase("XImage", "ximage"));
  EXPECT_TRUE(EqualsIgnoringCase("", ""));
  EXPECT_FALSE(EqualsIgnoringCase("XImage", "XImages"));
  EXPECT_FALSE(EqualsIgnoringCase("\xC3\x84", "\xC3\xA4"));  // Ä and ä: not ASCII
  EXPECT_FALSE(EqualsIgnoringCase("[", "{"));  // 0x5B and 0x7B differ by the case bit alone
}

TEST(AsciiText, BlanksAreSpaceAndControlCharacters) {
  EXPECT_EQ(TrimBlanks(" \t\r\n\x01 12 3\x1F "), "12 3");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks("\x7F" "1"), "\x7F" "1");  // DEL is no blank
  EXPECT_EQ(TrimBlanks("\xC2\xA0" "1"), "\xC2\xA0" "1");  // nor is U+00A0
}

TEST(AsciiText, HexDigitValues) {
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(HexDigitValue(c), -1) << c;
}

}  // namespace
}  // namespace quarvel
