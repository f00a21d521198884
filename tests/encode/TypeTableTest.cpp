// Type table assembly: from the archive's type list and from the scheme walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/EncodeSupport.h"
#include "encode/TypeTable.h"

namespace quarvel {
namespace {

using test::ArchiveText;
using test::Encode;
using test::EncodeError;

// A plain copy of what the tests compare in a table entry. The GUID is left out; tests that need
// it read its 16 bytes from the table itself.
struct Entry {
  std::string name;
  uint32_t xver;
  int32_t count;
  bool operator==(const Entry&) const = default;
};
// Lets GoogleTest print readable entries when a comparison fails, such as XUsedA/4/1 for name,
// version and count.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << e.name << "/" << e.xver << "/" << e.count;
}

// Keeps the table's order, so comparing the result with a list checks order and length as well as
// values.
std::vector<Entry> EntriesOf(const TXom& doc) {
  std::vector<Entry> out;
  for (const XomTypeEntry& t : doc.Handle.Types) out.push_back({std::string(t.Name()), t.Xver(), t.Count()});
  return out;
}

const char kLongName[] = "XAVeryLongTypeNameOfFortyCharacters12345";  // 40 characters

// The raw string is split in two to splice in kLongName. The layout matters to the tests:
// XAfterField follows the field F, XInsideUnused sits in a type the archives never list, and
// XNoVersion has no Xver. Moving one of them changes which types the walk lists.
const std::string kScheme = std::string(R"(<?xml version="1.0"?>
<xomSCHM>
  <XContainer guid="{10000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
    <XBase guid="{11000000-0000-0000-0000-000000000000}" Xver="3" Xtype="XClass">
      <XUsedA guid="{12345678-9ABC-DEF0-0102-030405060708}" Xver="4"><V>XInt</V></XUsedA>
    </XBase>
    <XUnused guid="{13000000-0000-0000-0000-000000000000}" Xver="1">
      <XInsideUnused guid="{14000000-0000-0000-0000-000000000000}" Xver="1"/>
    </XUnused>
    <XUsedB guid="{15000000-0000-0000-0000-000000000000}" Xver="2">
      <F>XInt</F>
      <XAfterField guid="{16000000-0000-0000-0000-000000000000}" Xver="1"/>
    </XUsedB>
    <XUsedC guid="{18000000-0000-0000-0000-000000000000}" Xver="1"/>
    <)") + kLongName + R"( guid="{19000000-0000-0000-0000-000000000000}" Xver="5"/>
    <XNoVersion guid="{17000000-0000-0000-0000-000000000000}"/>
  </XContainer>
</xomSCHM>
)";

// The archive names XUsedC before XUsedB, yet the expected table has XUsedB first, as in the
// scheme.
TEST(TypeTable, SchemeWalkListsUsedTypesInSchemeOrderWithinItsStops) {
  auto e = Encode(kScheme, ArchiveText(R"(
    <XUsedA id="a"><V>1</V></XUsedA>
    <XUsedC id="c"/><XUsedB id="b"/><XAfterField id="f"/><XInsideUnused id="i"/><XNoVersion id="n"/>)"));
  // The class nodes come before their used subclasses with count 0; a type
  // after a field, a type inside an unused type and a type without "Xver"
  // are not listed (their objects are skipped).
  EXPECT_EQ(EntriesOf(e->doc), (std::vector<Entry>{{"XContainer", 1, 0},
                                                   {"XBase", 3, 0},
                                                   {"XUsedA", 4, 1},
                                                   {"XUsedB", 2, 1},
                                                   {"XUsedC", 1, 1}}));
  EXPECT_EQ(e->doc.Handle.Header.Version(), 0x2000000u);
  EXPECT_EQ(e->doc.Handle.SchmValue(), 1u);
  // Index 2 is XUsedA. The first three groups of its GUID are stored low byte first, so 12345678
  // becomes 78 56 34 12 and 9ABC becomes BC 9A; the last eight bytes keep their written order.
  const uint8_t* guid = e->doc.Handle.Types[2].Guid();
  EXPECT_EQ(std::vector<uint8_t>(guid, guid + 16),
            (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(TypeTable, UsedMeansAnyElementOrAttributeNameWithoutRegardToCase) {
  // "xusedc" occurs as a field element name below an object.
  auto e = Encode(kScheme, ArchiveText(R"(<XUsedA id="a"><V>1</V><xusedc/></XUsedA>)"));
  // The entry takes the scheme's spelling, and its count is 0 because the archive has no XUsedC
  // object.
  EXPECT_EQ(EntriesOf(e->doc).back(), (Entry{"XUsedC", 1, 0}));
}

// Every case converts the same single XUsedA object, so only the type list varies. An entry
// without a readable Xver takes the scheme's, or 0 if the scheme has none, while an explicit 0 is
// kept. When XUsedA is listed twice both entries stay, and the first gets the count.
TEST(TypeTable, ArchiveListDecidesOrderVersionsAndHeader) {
  struct Case {
    // Goes straight after the tag name, so a value that is not empty must begin with a blank.
    const char* types_attr;
    const char* children;
    // The list's Xver lands in the top byte: 1 gives 0x1000000, 2 gives 0x2000000.
    uint32_t version;
    uint32_t schm;
    std::vector<Entry> entries;
  } cases[] = {
      {R"( Xver="1")", R"(<XUsedC/><XUsedA Xver="0"/>)", 0x1000000, 0, {{"XUsedC", 1, 0}, {"XUsedA", 0, 1}}},
      {R"( Xver="2")", R"(<XUsedA Xver="7"/><XUsedA/>)", 0x2000000, 1, {{"XUsedA", 7, 1}, {"XUsedA", 4, 0}}},
      // Absent or unreadable versions leave the defaults.
      {"", R"(<XUsedA Xver="-3"/><XNoVersion/>)", 0x2000000, 1, {{"XUsedA", 4, 1}, {"XNoVersion", 0, 0}}},
      {R"( Xver="two")", R"(<xusedA Xver="x"/>)", 0x2000000, 1, {{"XUsedA", 4, 1}}},
  };
  for (const Case& c : cases) {
    std::string archive = "<?xml version=\"1.0\"?><anyRoot><xomTypes" + std::string(c.types_attr) + ">" +
                          c.children + R"(</xomTypes><xomObjects><XUsedA id="a"><V>1</V></XUsedA></xomObjects></anyRoot>)";
    auto e = Encode(kScheme, archive);
    EXPECT_EQ(e->doc.Handle.Header.Version(), c.version) << c.children;
    EXPECT_EQ(e->doc.Handle.SchmValue(), c.schm) << c.children;
    EXPECT_EQ(EntriesOf(e->doc), c.entries) << c.children;
  }
}

TEST(TypeTable, VersionOneFileHasNoGuidBlock) {
  auto e = Encode(kScheme, R"(<xomArchive><xomTypes Xver="1"><XUsedC/></xomTypes>
      <xomObjects><XUsedC id="c"/></xomObjects></xomArchive>)");
  ByteBuffer file = e->doc.SaveToBytes();
  // Header, one type entry, then "SCHM" with SchmValue 0 straight away.
  ASSERT_GT(file.size(), 136u);
  // The header and the single entry fill bytes 0 to 127. Anything written between them and the tag
  // would move it away from 128.
  EXPECT_EQ(std::string(file.begin() + 128, file.begin() + 132), "SCHM");
  EXPECT_EQ(file[132], 0);
}

TEST(TypeTable, FortyCharacterNameIsStoredCutAndStillMatches) {
  auto e = Encode(kScheme, ArchiveText(std::string("<") + kLongName + " id=\"l\"/>"));
  const XomTypeEntry& entry = e->doc.Handle.Types.back();
  EXPECT_EQ(entry.Name(), std::string(kLongName, 31));
  // The name starts at byte 32 of the raw entry: 31 characters fill bytes 32 to 62, and byte 63
  // must stay zero to end it.
  EXPECT_EQ(entry.raw[32 + 31], 0);
  EXPECT_EQ(entry.Count(), 1);
  // A name that agrees in 31 characters finds the entry but no scheme type.
  std::string other = std::string(kLongName, 31) + "Different";
  // The message gives the object's name in full, not cut to the 31 characters the table holds.
  EXPECT_EQ(EncodeError(kScheme, ArchiveText("<" + other + " id=\"l\"/>", std::string("<") + kLongName + "/>", true)),
            "Error: " + other + " not found in scheme");
}

TEST(TypeTable, ErrorLines) {
  // Both types are faulty, each in another attribute, so each archive below meets just the fault
  // of the type it uses.
  const std::string bad_guid = R"(<xomSCHM><XContainer guid="{10000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
      <XOne guid="{1000-0000}" Xver="1"/><XTwo guid="{20000000-0000-0000-0000-000000000000}" Xver="v2"/>
    </XContainer></xomSCHM>)";
  EXPECT_EQ(EncodeError(kScheme, ArchiveText(R"(<XUsedA id="a"/>)", "<XMissing/>", true)),
            "Error: XMissing not found in scheme");
  EXPECT_EQ(EncodeError(bad_guid, ArchiveText(R"(<XOne id="a"/>)")),
            "Error: '{1000-0000}' is not a valid GUID value (attribute \"guid\" of <XOne> in the scheme)");
  // XOne's faulty GUID stands earlier in this scheme but raises no error here, since the archive
  // does not use XOne. An unreadable Xver in the scheme ends the run, whereas one in the archive's
  // type list falls back to a default.
  EXPECT_EQ(EncodeError(bad_guid, ArchiveText(R"(<XTwo id="a"/>)")),
            "Error: 'v2' is not a valid integer value (attribute \"Xver\" of <XTwo> in the scheme)");
}

// A type's "guid" reads as the archive's XGUID values read: blanks around
// the text are no part of it.
TEST(TypeTable, SchemeGuidWithBlanksAroundReadsAsTheGuid) {
  // Two blanks stand before the GUID and a tab after it. The tab is written as a character
  // reference because XML turns a literal one in an attribute into a blank.
  const std::string padded = R"(<xomSCHM><XContainer guid="{10000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
      <XOne guid="  {12345678-9abc-DEF0-0102-030405060708}&#9;" Xver="1"/></XContainer></xomSCHM>)";
  auto e = Encode(padded, ArchiveText(R"(<XOne id="a"/>)"));
  // XContainer comes first and XOne second; the assertion keeps the access to index 1 within the
  // table.
  ASSERT_EQ(e->doc.Handle.Types.size(), 2u);
  const uint8_t* guid = e->doc.Handle.Types[1].Guid();
  EXPECT_EQ(std::vector<uint8_t>(guid, guid + 16),
            (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace quarvel
