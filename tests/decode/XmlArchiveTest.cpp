// The archive as written: one small file compared whole against the expected
// text, the type list, and texts that must survive an XML reader.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/DecodeSupport.h"
#include "support/XomBuilder.h"

namespace quarvel {
namespace {

using test::DecodeXom;
using test::Decoded;
using test::Fields;
using test::XomBuilder;

// Every form of field node: text form of many value types, attribute form,
// the five collections, version gates, a field that is no value, an
// inherited field, and a reference.
constexpr char kFormsScheme[] = R"(<xomSCHM Xgame="WUM">
  <XContainer>
    <XCore guid="{00000000-0000-0000-0000-000000000001}" Xver="1">
      <Tag>XString</Tag>
      <XNode guid="{00000000-0000-0000-0000-000000000002}" Xver="1">
        <Name>XString</Name>
        <Blank>XString</Blank>
        <Count>XInt</Count>
        <Flags>XUInt8</Flags>
        <Enabled>XBool</Enabled>
        <Color>XColor4ub</Color>
        <Id>XGUID</Id>
        <Pos>XVector3f</Pos>
        <Tint Xtype="XCollection" R="XUInt8" G="XUInt8" Xpack="false"/>
        <Weights Xtype="XCollection" Xpack="true">XFloat</Weights>
        <Labels Xtype="XCollection" Xpack="true">XString</Labels>
        <Blob Xtype="XCollection" Xpack="true">XBase64Byte</Blob>
        <Table Xtype="XMapCollection" Key="XString" Value="XInt"/>
        <Child href="XLight"/>
        <Optional Xver="2">XInt</Optional>
        <Legacy Nver="1">XInt</Legacy>
        <Clips Xtype="XClipCollection" Time="XFloat">
          <Frame>XInt16</Frame>
        </Clips>
        <Channels Xtype="XChannelCollection">
          <Bone href="XNode"/>
          <Weight>XFloat</Weight>
        </Channels>
        <Keys Xtype="XKeyCollection" Xpack="true">XFloat</Keys>
        <Picture>XImage</Picture>
      </XNode>
    </XCore>
    <XLight guid="{00000000-0000-0000-0000-000000000003}" Xver="1">
      <Value>XFloat</Value>
    </XLight>
    <XUniformWorldViewProjectionMatrix guid="{00000000-0000-0000-0000-000000000004}" Xver="1"/>
  </XContainer>
</xomSCHM>)";

// Builds a file whose first container fills XNode of kFormsScheme. The bytes carry no field names,
// so the calls must follow the scheme's order: XNode's own fields first, then Tag, inherited from
// XCore. Strings are referred to by number, counted from 1 in the order of the String calls below.
std::vector<uint8_t> FormsFile() {
  // Optional and Legacy are gated by version and Picture is no value, so with XNode stored at
  // version 1 they take no bytes: Child is followed at once by the count of Clips, and Keys by
  // Tag. Plain collections begin with a Var count, while the map, clip, channel and key
  // collections begin with a U32 count, even where "Xpack" is set.
  Fields node;
  node.Var(1)                                  // Name: string 1
      .Var(2)                                  // Blank: string 2
      .U32(static_cast<uint32_t>(-5))          // Count
      .U8(200)                                 // Flags
      .U8(2)                                   // Enabled
      .Raw({0x11, 0x22, 0x33, 0x44})           // Color
      .U32(0x12345678).U16(0x9ABC).U16(0xDEF0).Raw({1, 2, 3, 4, 5, 6, 7, 8})  // Id
      .F32(1).F32(-2.5f).F32(0.1f)             // Pos
      .Var(2).U8(1).U8(2).U8(3).U8(4)          // Tint: two items
      .Var(3).F32(0.5f).F32(16777216.0f).F32(-0.0f)  // Weights
      .Var(2).Var(4).Var(5)                    // Labels
      .Var(5).Raw({'h', 'e', 'l', 'l', 'o'})   // Blob
      .U32(1).Var(3).U32(42)                   // Table: one item
      .Var(2)                                  // Child: container 2
      .U32(2).F32(0.25f).U16(7).F32(1.5f).U16(65535)  // Clips: two items
      .U32(1).Var(0).F32(2)                    // Channels: one item, no bone
      .U32(2).F32(3).F32(4)                    // Keys
      .Var(6);                                 // Tag (inherited)
  // Type takes the stored version and then the number of containers. XLight is stored at version 4
  // against the scheme's 1, and the matrix type has no container at all. The XNode container must
  // stay first and the XLight one second, because Child refers to container 2.
  return XomBuilder()
      .Version(0x2000001)
      .Type("XNode", 1, 1)
      .Type("XLight", 4, 1)
      .Type("XUniformWorldViewProjectionMatrix", 1, 0)  // stored cut to 31 characters
      .String("A&B <x> 'q' \"r\"")
      .String(" ")
      .String("k\t1\r\n2")
      .String("a b")
      .String("c")
      .String("tag")
      .Ctnr(node)
      .Ctnr(Fields().F32(100), 3)
      .Bytes();
}

// Binary mode keeps line ends as they are stored, which a whole-text comparison needs. A file that
// cannot be opened gives an empty string and no error, so the caller has to check for that.
std::string Fixture(const char* name) {
  std::ifstream f(std::string(QUARVEL_SOURCE_DIR) + "/tests/fixtures/decode/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

TEST(XmlArchive, SmallFileComparedWhole) {
  DecodeOptions options;
  options.export_xid = true;
  Decoded d = DecodeXom(kFormsScheme, FormsFile(), options);
  ASSERT_EQ(d.error, "");
  // The odd values in the file, such as 2 for the XBool field and a type name cut short, must not
  // cause any message.
  EXPECT_EQ(d.printed, "");
  const std::string expected = Fixture("forms.xml");
  // Stops here when the fixture could not be read, before the comparison would report the whole
  // archive as different.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(d.xml, expected);
}

TEST(XmlArchive, TextsReadBackUnchangedByAnXmlReader) {
  Decoded d = DecodeXom(kFormsScheme, FormsFile());
  ASSERT_EQ(d.error, "");
  pugi::xml_document archive;
  test::Parse(archive, d.xml);
  pugi::xml_node node = test::Objects(archive).at(0);
  EXPECT_STREQ(node.child_value("Name"), "A&B <x> 'q' \"r\"");
  // By default pugixml drops text made of white space alone, so a value of one blank is the
  // easiest to lose.
  EXPECT_STREQ(node.child_value("Blank"), " ");
  // An XML reader turns a literal tab or line end in an attribute into a space. Written raw, this
  // key would read back as "k 1 2", so the writer has to put those characters out as references.
  EXPECT_STREQ(node.child("Table").attribute("Key").value(), "k\t1\r\n2");
}

// ---- Type list -------------------------------------------------------------------

constexpr char kTypeScheme[] = R"(<xomSCHM><XContainer>
    <XLight guid="{00000000-0000-0000-0000-000000000001}" Xver="3"><Value>XFloat</Value></XLight>
    <XNode guid="{00000000-0000-0000-0000-000000000002}" Xver="x"/>
  </XContainer></xomSCHM>)";

// Cuts from the indentation of the "xomTypes" start tag up to that of "xomObjects", so expected
// texts include the leading spaces and the last line end. If either mark is missing the result is
// empty.
std::string TypesElement(const std::string& xml) {
  const size_t begin = xml.find("  <xomTypes");
  const size_t end = xml.find("  <xomObjects>");
  return begin == std::string::npos || end == std::string::npos ? "" : xml.substr(begin, end - begin);
}

TEST(XmlArchive, TypeListVersions) {
  // The file version decides "Xver" on the list itself: 0x2000000 gives none, 0x1000000 gives 1
  // and 0x2000001 gives 2. The scheme has XLight at version 3, so a stored 3 leaves the entry
  // bare, while a stored 5 is written out.
  struct Case {
    uint32_t version;
    uint32_t xver;
    std::string types;
  } cases[] = {
      {0x2000000, 3, "  <xomTypes>\n    <XLight/>\n  </xomTypes>\n"},
      {0x1000000, 3, "  <xomTypes Xver=\"1\">\n    <XLight/>\n  </xomTypes>\n"},
      {0x2000001, 5, "  <xomTypes Xver=\"2\">\n    <XLight Xver=\"5\"/>\n  </xomTypes>\n"},
  };
  DecodeOptions options;
  for (const Case& c : cases) {
    Decoded d = DecodeXom(kTypeScheme, XomBuilder().Version(c.version).Type("XLight", c.xver, 1).Ctnr(Fields().F32(1)).Bytes(),
                          options);
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(TypesElement(d.xml), c.types) << std::hex << c.version;
  }
}

TEST(XmlArchive, TypeListErrors) {
  DecodeOptions options;
  // A type the scheme lacks, and one whose scheme "Xver" is no integer; the
  // second entry is index 1.
  Decoded d = DecodeXom(
      kTypeScheme, XomBuilder().Type("XLight", 3, 1).Type("XShape", 1, 0).Ctnr(Fields().F32(1)).Bytes(), options);
  // The number in brackets is the entry's index in the type table, counted from 0. XLight passes
  // as entry 0, then XShape fails as entry 1, and the failed run gives no partial archive.
  EXPECT_EQ(d.error, "Error: Try read XShape type [1]");
  EXPECT_EQ(d.xml, "");
  d = DecodeXom(kTypeScheme, XomBuilder().Type("XNode", 1, 0).Type("XLight", 3, 1).Ctnr(Fields().F32(1)).Bytes(),
                options);
  // XNode is in the scheme, but its "Xver" there is "x", which ends in the same error line as an
  // absent type.
  EXPECT_EQ(d.error, "Error: Try read XNode type [0]");
}

}  // namespace
}  // namespace quarvel
