// The GUID text, written by the GUID export and the decoder and read back
// from archives and schemes.
#include <gtest/gtest.h>

#include "support/XomBuilder.h"
#include "util/GuidText.h"

namespace quarvel {
namespace {

using test::GuidBytes;
using test::Guid16;

TEST(GuidText, TextOfStoredBytesReadsBackToThem) {
  struct Case {
    Guid16 stored;
    const char* text;
  };
  const Case cases[] = {
      {GuidBytes(0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}),
       "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}"},
      {Guid16{}, "{00000000-0000-0000-0000-000000000000}"},
      {GuidBytes(0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
       "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      // Little-endian fields: the first stored byte is the last digit pair of the first group.
      {Guid16{1, 0, 0, 0, 2, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11}, "{00000001-0002-0003-0405-060708090A0B}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuidText(c.stored.data()), c.text);
    EXPECT_EQ(ParseGuidText(c.text), c.stored) << c.text;
  }
}

// Digits of either case, and blanks or line ends around the text (a GUID
// pasted into a scheme's attribute, an XGUID value on a line of its own in
// an edited archive) read as the GUID they show.
TEST(GuidText, ReadsEitherCaseAndIgnoresBlanksAround) {
  const Guid16 expected = GuidBytes(0xABCDEF01, 0x2345, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89});
  for (const char* text : {"{abcdef01-2345-6789-abcd-ef0123456789}", "{ABCDEF01-2345-6789-ABCD-EF0123456789}",
                           "{AbCdEf01-2345-6789-aBcD-eF0123456789}", " {abcdef01-2345-6789-abcd-ef0123456789}",
                           "\r\n\t{abcdef01-2345-6789-abcd-ef0123456789}\r\n  "})
    EXPECT_EQ(ParseGuidText(text), expected) << text;
}

TEST(GuidText, RefusesEverythingElse) {
  for (const char* bad : {"", "   ", "{}", "{abcdef01-2345-6789-abcd-ef012345678}",
                          "abcdef01-2345-6789-abcd-ef0123456789", "{abcdef01-2345-6789-abcd-ef012345678g}",
                          "{abcdef01-2345-6789-abcdef-0123456789}", "(abcdef01-2345-6789-abcd-ef0123456789)",
                          "{abcdef01 2345-6789-abcd-ef0123456789}", "{ abcdef01-2345-6789-abcd-ef0123456789}",
                          "{abcdef01-2345-6789-abcd-ef0123456789}x", "{+bcdef01-2345-6789-abcd-ef0123456789}",
                          "{abcdef01-2345-6789-abcd-ef0123456789}}"})
    EXPECT_FALSE(ParseGuidText(bad)) << bad;
}

}  // namespace
}  // namespace quarvel
