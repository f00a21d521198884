// The object decoder, through whole archives decoded from hand-built XOM
// files: ids, element order, the collection forms, the per-object attributes,
// console lines and the errors that end a run.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "decode/DecodeSupport.h"
#include "support/TempDir.h"
#include "support/XomBuilder.h"
#include "platform/Sanitizer.h"

namespace quarvel {
namespace {

using test::DecodeXom;
using test::Decoded;
using test::Fields;
using test::XomBuilder;

// XNode: a list of references; XGroup and XIntResourceDetails laid out as
// their load rules expect, so that their names are read from the file.
constexpr char kLinkScheme[] = R"(<xomSCHM Xgame="WUM">
  <XContainer>
    <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1">
      <Links Xtype="XCollection" href="XNode"/>
    </XNode>
    <XGroup guid="{00000000-0000-0000-0000-000000000002}" Xver="1">
      <Flags>XUInt8</Flags>
      <Children Xtype="XCollection" href="XNode"/>
      <Center>XVector3f</Center>
      <Radius>XFloat</Radius>
      <Mask>XUIntHex</Mask>
      <Name>XString</Name>
    </XGroup>
    <XResourceDetails guid="{00000000-0000-0000-0000-000000000003}" Xver="1">
      <XIntResourceDetails guid="{00000000-0000-0000-0000-000000000004}" Xver="1">
        <Value>XInt</Value>
        <Name>XString</Name>
        <Target href="XNode"/>
      </XIntResourceDetails>
    </XResourceDetails>
  </XContainer>
</xomSCHM>)";

Fields Node(std::initializer_list<uint32_t> links) {
  Fields f;
  f.Var(static_cast<uint32_t>(links.size()));
  for (uint32_t k : links) f.Var(k);
  return f;
}

Fields Group(uint32_t name_index, std::initializer_list<uint32_t> children) {
  Fields f;
  f.U8(0).Var(static_cast<uint32_t>(children.size()));
  for (uint32_t k : children) f.Var(k);
  f.F32(0).F32(0).F32(0).F32(1).U32(0).Var(name_index);
  return f;
}

Fields Resource(uint32_t name_index, uint32_t target) { return Fields().U32(7).Var(name_index).Var(target); }

std::vector<std::pair<std::string, std::string>> TypesAndIds(const std::string& xml) {
  pugi::xml_document archive;
  test::Parse(archive, xml);
  std::vector<std::pair<std::string, std::string>> out;
  for (pugi::xml_node n : test::Objects(archive)) out.emplace_back(n.name(), n.attribute("id").value());
  return out;
}

std::vector<std::string> Hrefs(const std::string& xml, int object, const char* field) {
  pugi::xml_document archive;
  test::Parse(archive, xml);
  std::vector<std::string> out;
  for (pugi::xml_node n : test::Objects(archive).at(static_cast<size_t>(object)).children(field))
    out.push_back(n.attribute("href") ? n.attribute("href").value() : "(none)");
  return out;
}

// Slots: XNode 1..6, XGroup 7 ("Body") and 8 (no name), XIntResourceDetails 9 ("Health").
std::vector<uint8_t> IdsFile() {
  return XomBuilder()
      .Type("XNode", 1, 6)
      .Type("XGroup", 1, 2)
      .Type("XIntResourceDetails", 1, 1)
      .String("Body")
      .String("Health")
      .Ctnr(Node({2, 3, 7, 8, 9, 9, 6, 0, 2}))  // 1: root
      .Ctnr(Node({}))                           // 2
      .Ctnr(Node({}))                           // 3
      .Ctnr(Node({}))                           // 4: below Body
      .Ctnr(Node({9}))                          // 5: below Health, back to Health
      .Ctnr(Node({}))                           // 6: met after the counter restarted
      .Ctnr(Group(1, {4}))                      // 7: Body
      .Ctnr(Group(0, {}))                       // 8: empty name
      .Ctnr(Resource(2, 5))                     // 9: Health
      .Root(1)
      .Bytes();
}

TEST(ObjectDecoder, IdsFollowPrefixesAndTheCounterAndStayUnique) {
  Decoded d = DecodeXom(kLinkScheme, IdsFile());
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.printed, "");
  // Body is the fourth container met: Body-3, and what it meets next Body-4;
  // an XGroup without a name falls back to "id"; Health names itself, restarts
  // the counter and gives Health-0. The next "id" container would get id-1
  // again by the counter; id-1 and id-2 are held, so it gets id-3.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"XNode", "id-0"},  {"XNode", "id-1"},  {"XNode", "id-2"},   {"XGroup", "Body-3"},   {"XNode", "Body-4"},
      {"XGroup", "id-5"}, {"XIntResourceDetails", "Health"}, {"XNode", "Health-0"}, {"XNode", "id-3"},
  };
  EXPECT_EQ(TypesAndIds(d.xml), expected);
  // Every container once, also the resource referenced twice and from its own subtree.
  EXPECT_EQ(d.decoded_count, 9);
  EXPECT_EQ(Hrefs(d.xml, 0, "Links"),
            (std::vector<std::string>{"id-1", "id-2", "Body-3", "id-5", "Health", "Health", "id-3", "(none)", "id-1"}));
  EXPECT_EQ(Hrefs(d.xml, 7, "Links"), std::vector<std::string>{"Health"});
}

TEST(ObjectDecoder, ReferencesAreFollowedInDepthFirstOrder) {
  // 1 -> (2 -> (4 -> 5), 3 -> 6), then 1 -> 4 again: ids in the order first met.
  Decoded d = DecodeXom(kLinkScheme, XomBuilder()
                                         .Type("XNode", 1, 6)
                                         .Ctnr(Node({2, 3, 4}))
                                         .Ctnr(Node({4}))
                                         .Ctnr(Node({6}))
                                         .Ctnr(Node({5, 1}))
                                         .Ctnr(Node({}))
                                         .Ctnr(Node({}))
                                         .Bytes());
  ASSERT_EQ(d.error, "");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"XNode", "id-0"}, {"XNode", "id-1"}, {"XNode", "id-2"}, {"XNode", "id-3"}, {"XNode", "id-4"}, {"XNode", "id-5"}};
  EXPECT_EQ(TypesAndIds(d.xml), expected);
  EXPECT_EQ(Hrefs(d.xml, 0, "Links"), (std::vector<std::string>{"id-1", "id-4", "id-2"}));
  EXPECT_EQ(Hrefs(d.xml, 2, "Links"), (std::vector<std::string>{"id-3", "id-0"}));

  // 1 -> (2 -> (4, 5), 3): 2 waits for 4 and finishes after it, yet its
  // element comes first.
  d = DecodeXom(kLinkScheme, XomBuilder()
                                 .Type("XNode", 1, 5)
                                 .Ctnr(Node({2, 3}))
                                 .Ctnr(Node({4, 5}))
                                 .Ctnr(Node({}))
                                 .Ctnr(Node({}))
                                 .Ctnr(Node({}))
                                 .Bytes());
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.xml,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xomArchive>\n  <xomObjects>\n"
            "    <XNode id=\"id-0\">\n      <Links href=\"id-1\"/>\n      <Links href=\"id-4\"/>\n    </XNode>\n"
            "    <XNode id=\"id-1\">\n      <Links href=\"id-2\"/>\n      <Links href=\"id-3\"/>\n    </XNode>\n"
            "    <XNode id=\"id-2\"></XNode>\n"
            "    <XNode id=\"id-3\"></XNode>\n"
            "    <XNode id=\"id-4\"></XNode>\n"
            "  </xomObjects>\n</xomArchive>\n");
}

TEST(ObjectDecoder, LinesComeInTheOrderOfAnImmediateWalk) {
  // Every container has one byte too many. Root 1 meets 2 (whose last
  // reference, 3, is its tail) and then 4: size lines innermost first.
  Fields extra1 = Node({2, 4});
  Fields extra2 = Node({3});
  Fields extra3 = Node({});
  Fields extra4 = Node({});
  for (Fields* f : {&extra1, &extra2, &extra3, &extra4}) f->U8(0xEE);
  DecodeOptions log = test::ObjectsOnly();
  log.log_reading = true;
  Decoded d = DecodeXom(kLinkScheme,
                        XomBuilder().Type("XNode", 1, 4).Ctnr(extra1).Ctnr(extra2).Ctnr(extra3).Ctnr(extra4).Bytes(),
                        log);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.printed,
            "XNode [1]\n"
            "XNode [2]\n"
            "XNode [3]\n"
            "Error: XNode Size: 4 <> 5\n"  // 3
            "Error: XNode Size: 5 <> 6\n"  // 2
            "XNode [4]\n"
            "Error: XNode Size: 4 <> 5\n"  // 4
            "Error: XNode Size: 6 <> 7\n");  // 1
}

TEST(ObjectDecoder, ContainersNeverReachedGiveTheWarningLine) {
  Decoded d =
      DecodeXom(kLinkScheme, XomBuilder().Type("XNode", 1, 3).Ctnr(Node({3})).Ctnr(Node({})).Ctnr(Node({})).Bytes());
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.printed, "Warning: Loaded 2 of 3\n");
}

TEST(ObjectDecoder, AMillionDeepChainOfReferences) {
  // The sanitized build is slow; the walk is the same.
  const uint32_t n = kAddressSanitizer ? 100000 : 1000000;
  XomBuilder b;
  b.Type("XNode", 1, static_cast<int32_t>(n));
  for (uint32_t k = 1; k < n; ++k) b.Ctnr(Node({k + 1}));
  b.Ctnr(Node({1}));  // and back to the root
  Decoded d = DecodeXom(kLinkScheme, b.Bytes());
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.printed, "");
  EXPECT_EQ(d.decoded_count, static_cast<int32_t>(n));
  const std::string last = "    <XNode id=\"id-" + std::to_string(n - 1) +
                           "\">\n      <Links href=\"id-0\"/>\n    </XNode>\n  </xomObjects>\n</xomArchive>\n";
  ASSERT_GE(d.xml.size(), last.size());
  EXPECT_EQ(d.xml.substr(d.xml.size() - last.size()), last);
}

// ---- Collection forms and per-object attributes -----------------------------

constexpr char kFormsScheme[] = R"(<xomSCHM Xgame="WUM">
  <XContainer>
    <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1">
      <List Xtype="XCollection">XInt</List>
      <Packed Xtype="XCollection" Xpack="true">XFloat</Packed>
      <Nothing>XImage</Nothing>
      <After>XUInt8</After>
    </XNode>
    <XTransform guid="{00000000-0000-0000-0000-000000000002}" Xver="1">
      <Keys Xtype="XKeyCollection">XFloat</Keys>
    </XTransform>
    <XMatrix guid="{00000000-0000-0000-0000-000000000003}" Xver="1">
      <Items Xtype="XMapCollection" A="XInt"/>
    </XMatrix>
    <XLight guid="{00000000-0000-0000-0000-000000000004}" Xver="1">
      <Value>XFloat</Value>
    </XLight>
  </XContainer>
</xomSCHM>)";

TEST(ObjectDecoder, EmptyCollectionsAndFieldsThatAreNoValues) {
  // List count 0: no element; Packed count 0: one element, Xpack 0, empty;
  // Nothing reads no byte, so After is the next byte.
  Decoded d =
      DecodeXom(kFormsScheme, XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Var(0).Var(0).U8(42)).Bytes());
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.xml,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<xomArchive>\n"
            "  <xomObjects>\n"
            "    <XNode id=\"id-0\">\n"
            "      <Packed Xpack=\"0\"></Packed>\n"
            "      <After>42</After>\n"
            "    </XNode>\n"
            "  </xomObjects>\n"
            "</xomArchive>\n");
}

TEST(ObjectDecoder, XidNoCntrAndZver) {
  // Container 1 has the prefix and header byte 0, container 2 header byte 5,
  // container 3 no prefix at all.
  DecodeOptions xid = test::ObjectsOnly();
  xid.export_xid = true;
  constexpr char kScheme[] = R"(<xomSCHM><XContainer>
      <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1"><A href="XNode"/><B href="XNode"/></XNode>
    </XContainer></xomSCHM>)";
  // (A container without the prefix ends at the next "CTNR", so it comes first.)
  Decoded d = DecodeXom(kScheme,
                        XomBuilder()
                            .Type("XNode", 1, 3)
                            .Raw({3, 2})
                            .Ctnr(Fields().Var(0).Var(0))
                            .Ctnr(Fields().Var(0).Var(0), 5)
                            .Bytes(),
                        xid);
  ASSERT_EQ(d.error, "");
  EXPECT_NE(d.xml.find("<XNode id=\"id-0\" Xid=\"1\" NoCntr=\"true\">"), std::string::npos) << d.xml;
  EXPECT_NE(d.xml.find("<XNode id=\"id-1\" Xid=\"3\" Zver=\"5\">"), std::string::npos) << d.xml;
  EXPECT_NE(d.xml.find("<XNode id=\"id-2\" Xid=\"2\">"), std::string::npos) << d.xml;
}

TEST(ObjectDecoder, BytesLeftOverGiveTheSizeLineAndTheArchive) {
  Decoded d = DecodeXom(kFormsScheme, XomBuilder()
                                          .Type("XLight", 1, 1)
                                          .Ctnr(Fields().F32(1.5f).U32(0).Raw({1, 2}))
                                          .Bytes());
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.printed, "Error: XLight Size: 7 <> 13\n");
  EXPECT_NE(d.xml.find("<Value>1.5</Value>"), std::string::npos);
}

// A prefixed container with fewer than 3 bytes before the next "CTNR": its
// fields start behind the 3-byte header all the same. A type without fields
// reads nothing, gets the size line and the run goes on; a type with fields
// fails at its first read.
TEST(ObjectDecoder, PrefixedContainersShorterThanTheirHeader) {
  constexpr char kScheme[] = R"(<xomSCHM><XContainer>
      <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1"><Links Xtype="XCollection" href="XNode"/></XNode>
      <XCore guid="{00000000-0000-0000-0000-000000000002}" Xver="1"/>
      <XTransform guid="{00000000-0000-0000-0000-000000000003}" Xver="1"/>
    </XContainer></xomSCHM>)";
  struct Case {
    std::vector<uint8_t> short_bytes;  // after "CTNR"
    std::string zver_attribute;
    std::string size_line;
  };
  for (const Case& c : {Case{{}, "", "Error: XCore Size: 3 <> 0\n"},
                        Case{{7}, " Zver=\"7\"", "Error: XCore Size: 3 <> 1\n"},
                        Case{{0, 0}, "", "Error: XCore Size: 3 <> 2\n"}}) {
    std::vector<uint8_t> raw = {'C', 'T', 'N', 'R'};
    raw.insert(raw.end(), c.short_bytes.begin(), c.short_bytes.end());
    // Root 1 references the short XCore (2) and then 3, which lies behind it.
    Decoded d = DecodeXom(kScheme, XomBuilder()
                                       .Type("XNode", 1, 1)
                                       .Type("XCore", 1, 1)
                                       .Type("XTransform", 1, 1)
                                       .Ctnr(Fields().Var(2).Var(2).Var(3))
                                       .Raw(raw)
                                       .Ctnr(Fields())
                                       .Bytes());
    ASSERT_EQ(d.error, "") << c.size_line;
    EXPECT_EQ(d.printed, c.size_line);
    EXPECT_NE(d.xml.find("<XCore id=\"id-1\"" + c.zver_attribute + "></XCore>\n    <XTransform id=\"id-2\"></XTransform>"),
              std::string::npos)
        << d.xml;
  }

  Decoded d = DecodeXom(kScheme, XomBuilder()
                                     .Type("XNode", 1, 2)
                                     .Ctnr(Fields().Var(1).Var(2))
                                     .Raw({'C', 'T', 'N', 'R', 0})
                                     .Bytes());
  EXPECT_EQ(d.error, "Error: Out of container when read count of Links of XContainer[2]: XNode");
  EXPECT_EQ(d.xml, "");
}

// A type the program's catalogue does not know is looked up in the scheme by
// its own name and gets an element of that name; a scheme without it still
// has the "XNone" fallback.
TEST(ObjectDecoder, TypesOutsideTheCatalogue) {
  constexpr char kOwnType[] = R"(<xomSCHM><XContainer>
      <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1"><Links Xtype="XCollection" href="XNode"/></XNode>
      <ModGadget guid="{00000000-0000-0000-0000-000000000002}" Xver="1"><Power>XInt</Power></ModGadget>
      <XNone guid="{00000000-0000-0000-0000-000000000003}" Xver="1"><Raw>XUInt8</Raw></XNone>
    </XContainer></xomSCHM>)";
  const std::vector<uint8_t> xom = XomBuilder()
                                       .Type("XNode", 1, 1)
                                       .Type("ModGadget", 1, 1)
                                       .Type("Unlisted", 1, 1)
                                       .Ctnr(Fields().Var(2).Var(2).Var(3))
                                       .Ctnr(Fields().U32(42).U8(1))
                                       .Ctnr(Fields().U8(9))
                                       .Bytes();
  DecodeOptions log = test::ObjectsOnly();
  log.log_reading = true;
  Decoded d = DecodeXom(kOwnType, xom, log);
  ASSERT_EQ(d.error, "");
  EXPECT_NE(d.xml.find("<ModGadget id=\"id-1\">\n      <Power>42</Power>\n    </ModGadget>\n"
                       "    <XNone id=\"id-2\">\n      <Raw>9</Raw>\n    </XNone>"),
            std::string::npos)
      << d.xml;
  // Messages name the type as its element does.
  EXPECT_EQ(d.printed, "XNode [1]\nModGadget [2]\nError: ModGadget Size: 7 <> 8\nXNone [3]\n");
}

TEST(ObjectDecoder, ImageDataGoToExtractionWithTheObjectsFields) {
  // A 2 x 1 picture of format 1 (32 bits), one level: it becomes a TGA file
  // only when Name, Width, Height, MipLevels and Format reach the extraction.
  constexpr char kScheme[] = R"(<xomSCHM><XContainer>
      <XImage guid="{00000000-0000-0000-0000-000000000001}" Xver="1">
        <Name>XString</Name><Width>XUInt16</Width><Height>XUInt16</Height>
        <MipLevels>XUInt8</MipLevels><Format>XUInt8</Format>
        <Data Xtype="XCollection" Xpack="true">XBase64Byte</Data>
      </XImage>
    </XContainer></xomSCHM>)";
  test::TempDir dir;
  DecodeOptions options = test::ObjectsOnly();
  options.images.extract_images = true;
  options.images.image_format = "tga";
  options.images.image_dir = dir.Path() + "/";
  Decoded d = DecodeXom(kScheme,
                        XomBuilder()
                            .Type("XImage", 1, 1)
                            .String("Textures/wood.dds")
                            .Ctnr(Fields().Var(1).U16(2).U16(1).U8(1).U8(1).Var(8).Raw({1, 2, 3, 4, 5, 6, 7, 8}))
                            .Bytes(),
                        options);
  ASSERT_EQ(d.error, "");
  EXPECT_NE(d.xml.find("<Data Xpack=\"8\">" + dir.Path() + "/wood.tga</Data>"), std::string::npos) << d.xml;
  EXPECT_TRUE(dir.Exists("wood.tga"));
}

// ---- Errors that end the run --------------------------------------------------

struct ErrorCase {
  const char* what;
  std::vector<uint8_t> xom;
  std::string line;
};

TEST(ObjectDecoder, DamagedFilesEndTheRunWithOneLine) {
  const std::vector<ErrorCase> cases = {
      {"unpacked count beyond the bytes", XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Raw({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3})).Bytes(),
       "Error: Count 268435455 of List runs past the end of XContainer[1]: XNode"},
      {"packed count beyond the bytes", XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Var(0).Var(3).F32(1).F32(2)).Bytes(),
       "Error: Count 3 of Packed runs past the end of XContainer[1]: XNode"},
      {"32-bit count beyond the bytes", XomBuilder().Type("XMatrix", 1, 1).Ctnr(Fields().U32(0x7FFFFFFF).U32(1)).Bytes(),
       "Error: Count 2147483647 of Items runs past the end of XContainer[1]: XMatrix"},
      {"count cut off", XomBuilder().Type("XMatrix", 1, 1).Ctnr(Fields().Raw({1, 0})).Bytes(),
       "Error: Out of container when read count of Items of XContainer[1]: XMatrix"},
      {"value cut off", XomBuilder().Type("XLight", 1, 1).Ctnr(Fields().Raw({1, 0})).Bytes(),
       "Error: Out of container when read XFloat of XContainer[1]: XLight"},
      {"key collection without Xpack", XomBuilder().Type("XTransform", 1, 1).Ctnr(Fields().U32(0)).Bytes(),
       "Error: Not found Xpack for XKeyCollection"},
      {"type missing from the scheme", XomBuilder().Type("XShader", 1, 1).Ctnr(Fields()).Bytes(),
       "Error: XShader not found in xomSCHM"},
      {"type outside the catalogue", XomBuilder().Type("NoSuchType", 1, 1).Ctnr(Fields()).Bytes(),
       "Error: XNone not found in xomSCHM"},
      {"root outside the containers", XomBuilder().Type("XLight", 1, 1).Ctnr(Fields().F32(1)).Root(2).Bytes(),
       "Error: RootIndex 2 names no loaded container"},
      {"no root", XomBuilder().Type("XLight", 1, 1).Ctnr(Fields().F32(1)).Root(0).Bytes(),
       "Error: RootIndex 0 names no loaded container"},
  };
  constexpr char kScheme[] = R"(<xomSCHM><XContainer>
      <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1">
        <List Xtype="XCollection">XInt</List><Packed Xtype="XCollection" Xpack="true">XFloat</Packed></XNode>
      <XTransform guid="{00000000-0000-0000-0000-000000000002}" Xver="1"><Keys Xtype="XKeyCollection">XFloat</Keys></XTransform>
      <XMatrix guid="{00000000-0000-0000-0000-000000000003}" Xver="1"><Items Xtype="XMapCollection" A="XInt"/></XMatrix>
      <XLight guid="{00000000-0000-0000-0000-000000000004}" Xver="1"><Value>XFloat</Value></XLight>
    </XContainer></xomSCHM>)";
  for (const ErrorCase& c : cases) {
    Decoded d = DecodeXom(kScheme, c.xom);
    EXPECT_EQ(d.error, c.line) << c.what;
    EXPECT_EQ(d.xml, "") << c.what;
  }
}

TEST(ObjectDecoder, ReferenceOutsideTheContainerList) {
  Decoded d = DecodeXom(kLinkScheme, XomBuilder().Type("XNode", 1, 2).Ctnr(Node({2, 3})).Ctnr(Node({})).Bytes());
  EXPECT_EQ(d.error, "Error: Reference 3 of Links in XContainer[1]: XNode names no loaded container");
  // Checked before the collection is walked: a count that the bytes cannot
  // hold fails at once, also for references.
  d = DecodeXom(kLinkScheme, XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Var(200).Var(1)).Bytes());
  EXPECT_EQ(d.error, "Error: Count 200 of Links runs past the end of XContainer[1]: XNode");
}

}  // namespace
}  // namespace quarvel
