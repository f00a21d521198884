// The object encoder and the container assembly, in process: bytes of the
// containers, string numbering, file order and the errors that end a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/EncodeSupport.h"
#include "util/Errors.h"
#include "platform/Sanitizer.h"

namespace quarvel {
namespace {

using test::ArchiveText;
using test::Encode;
using test::EncodeError;
using Bytes = std::vector<uint8_t>;

// One small type for each rule under test. XTwice repeats a field name, XMap has keys without
// values, XKeys names an item type that is not defined, and XSkip has a field whose text is a
// class and no value type. XRefs and XWords hold the references that decide the order of encoding.
// The tests below spell out container bytes, so a change to a field here changes what they expect.
const char kScheme[] = R"(<?xml version="1.0" encoding="utf-8"?>
<xomSCHM Xgame="WUM">
  <XContainer guid="{00000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
    <XPair guid="{00000001-0000-0000-0000-000000000000}" Xver="1"><A>XInt</A><B>XInt16</B></XPair>
    <XTwice guid="{00000002-0000-0000-0000-000000000000}" Xver="1"><Value>XInt</Value><Value>XInt</Value></XTwice>
    <XRefs guid="{00000003-0000-0000-0000-000000000000}" Xver="1"><Name>XString</Name><Item Xtype="XCollection" href="XLabel"/></XRefs>
    <XLabel guid="{00000004-0000-0000-0000-000000000000}" Xver="1"><Label>XString</Label></XLabel>
    <XMap guid="{00000005-0000-0000-0000-000000000000}" Xver="1"><Entry Xtype="XMapCollection" Key="XInt"/></XMap>
    <XGeom guid="{00000006-0000-0000-0000-000000000000}" Xver="1"><Pos>XVector3f</Pos><M>XMatrix</M></XGeom>
    <XClip guid="{00000007-0000-0000-0000-000000000000}" Xver="1">
      <Clip Xtype="XClipCollection" Time="XUInt8"><Value>XUInt8</Value><Value>XUInt8</Value></Clip>
    </XClip>
    <XWords guid="{00000008-0000-0000-0000-000000000000}" Xver="1">
      <Pre>XString</Pre><Next href="XWords"/><Words Xtype="XCollection" Xpack="true">XString</Words>
    </XWords>
    <XKeys guid="{00000009-0000-0000-0000-000000000000}" Xver="1"><Keys Xtype="XKeyCollection">XKey</Keys></XKeys>
    <XSkip guid="{0000000A-0000-0000-0000-000000000000}" Xver="1"><Pixels>XImage</Pixels><After>XUInt8</After></XSkip>
    <XImage guid="{0000000B-0000-0000-0000-000000000000}" Xver="1">
      <Name>XString</Name><Width>XInt</Width><Height>XInt</Height><MipLevels>XInt</MipLevels><Format>XInt</Format>
      <Data Xtype="XCollection" Xpack="true">XBase64Byte</Data>
    </XImage>
  </XContainer>
</xomSCHM>
)";

// Joins byte lists so that an expected container can be written field by field. A part such as {1}
// is one byte of value 1, not a length.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The header a container starts with when its element has neither "Zver" nor "NoCntr". The field
// bytes follow it directly.
const Bytes kHeader0 = {0, 0, 0};

TEST(EncodeFields, SchemeOrderAndNameCaseDecideNotElementOrder) {
  auto e = Encode(kScheme, ArchiveText(R"(<XPair id="p"><b>2</b><A>1</A></XPair>)"));
  // A is written first as four bytes and B second as two, although the archive has them the other
  // way round and spells B in lower case.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {1, 0, 0, 0}, {2, 0}}));
}

// Comments and processing instructions split a value's text in pieces that
// XML reads as one; CDATA sections are text too. Strings of a container that
// waits behind a reference (numbered later) take the same path.
TEST(EncodeFields, ValueTextSplitByMarkupReadsWhole) {
  struct Case {
    const char* whole;
    const char* split;
  } cases[] = {
      {R"(<XWords id="a"><Pre>caf&#xE9;</Pre><Next href="b"/><Words Xpack="2">x y</Words></XWords>
          <XWords id="b"><Pre>b</Pre><Next/><Words Xpack="1">z</Words></XWords>)",
       R"(<XWords id="a"><Pre>ca<!-- c -->f<![CDATA[é]]></Pre><Next href="b"/><Words Xpack="2">x<?p?> y</Words></XWords>
          <XWords id="b"><Pre><!--c-->b</Pre><Next/><Words Xpack="1">z</Words></XWords>)"},
      {R"(<XPair id="p"><A>12</A><B>3</B></XPair>)", R"(<XPair id="p"><A>1<!-- c -->2</A><B><![CDATA[3]]></B></XPair>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split);
    // Whole files are compared, so the string table and its numbering have to agree as well as the
    // container bytes.
    EXPECT_EQ(Encode(kScheme, ArchiveText(c.split))->doc.SaveToBytes(),
              Encode(kScheme, ArchiveText(c.whole))->doc.SaveToBytes());
  }
}

TEST(EncodeFields, RepeatedPlainFieldsTakeElementsInTurn) {
  // With fewer elements than fields the last element is used again, and with more the surplus is
  // ignored. Having none at all is an error, checked after the loop.
  struct Case {
    const char* values;
    Bytes expected;
  } cases[] = {
      {"<Value>5</Value><Value>6</Value>", Cat({kHeader0, {5, 0, 0, 0}, {6, 0, 0, 0}})},
      // One element serves both fields.
      {"<Value>7</Value>", Cat({kHeader0, {7, 0, 0, 0}, {7, 0, 0, 0}})},
      {"<Value>1</Value><Value>2</Value><Value>3</Value>", Cat({kHeader0, {1, 0, 0, 0}, {2, 0, 0, 0}})},
  };
  for (const Case& c : cases) {
    auto e = Encode(kScheme, ArchiveText(std::string("<XTwice id=\"t\">") + c.values + "</XTwice>"));
    EXPECT_EQ(e->Data(1), c.expected) << c.values;
  }
  EXPECT_EQ(EncodeError(kScheme, ArchiveText(R"(<XTwice id="t"/>)")), "Error: Property \"Value\" not found");
}

TEST(EncodeFields, ReferenceCollectionWithEmptyMiddleHref) {
  // l1 is referenced first, so it is encoded (and its string numbered) before l2.
  auto e = Encode(kScheme, ArchiveText(R"(
    <XRefs id="r"><Name>root</Name><Item href="l1"/><Item href=""/><Item href="l2"/></XRefs>
    <XLabel id="l2"><Label>second</Label></XLabel>
    <XLabel id="l1"><Label>first</Label></XLabel>)"));
  ASSERT_EQ(e->Names(), (std::vector<std::string>{"r", "l2", "l1"}));
  // Name is string 1. Then come the count 3 and the references: l1 at position 3, 0 for the empty
  // href, and l2 at position 2. The empty item keeps its place in the list.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {1}, {3, 3, 0, 2}}));
  EXPECT_EQ(e->Strings(), (std::vector<std::string>{"", "root", "first", "second"}));
  // Positions follow the order in the file, string numbers the order of visiting: l1 is container
  // 3 but holds string 2, and l2 is container 2 but holds string 3.
  EXPECT_EQ(e->Data(3), Cat({kHeader0, {2}}));
  EXPECT_EQ(e->Data(2), Cat({kHeader0, {3}}));
}

TEST(EncodeFields, HrefToUnknownIdWritesZeroAndSelfReferenceWritesPosition) {
  auto e = Encode(kScheme, ArchiveText(R"(<XRefs id="r"><Name/><Item href="nobody"/><Item href="r"/></XRefs>)"));
  // The empty Name is string 0. Two items follow: 0 for the id nobody has, and 1, the container's
  // own position, which is known while the container is still being encoded.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {0}, {2, 0, 1}}));
}

TEST(EncodeFields, MapCollectionCountsAreFourBytes) {
  auto empty = Encode(kScheme, ArchiveText(R"(<XMap id="m"/>)"));
  EXPECT_EQ(empty->Data(1), Cat({kHeader0, {0, 0, 0, 0}}));
  auto two = Encode(kScheme, ArchiveText(R"(<XMap id="m"><Entry Key="3"/><entry Key="-1"/></XMap>)"));
  // The count takes four bytes even for two items, where the reference lists above need one.
  // "entry" is counted too, since element names match whatever their case, and the key -1 is
  // written as four FF bytes.
  EXPECT_EQ(two->Data(1), Cat({kHeader0, {2, 0, 0, 0}, {3, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}}));
}

TEST(EncodeFields, MultiFloatTextsWriteEveryNumberGiven) {
  auto e = Encode(kScheme, ArchiveText(R"(<XGeom id="g"><Pos>1 2.5  -3</Pos>
      <M>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15</M></XGeom>)"));
  Bytes data = e->Data(1);
  // The size comes from the numbers in the text: 3 header bytes, 3 floats and 15 floats make 75
  // bytes. The matrix is not filled up to 16 numbers.
  ASSERT_EQ(data.size(), 3u + 12u + 15u * 4u);  // "XMatrix" with 15 numbers: 15 floats
  // Little-endian floats: 1 is 3F800000, 2.5 is 40200000 and -3 is C0400000. The double blank in
  // the text does not add a number.
  EXPECT_EQ(Bytes(data.begin() + 3, data.begin() + 15),
            (Bytes{0, 0, 0x80, 0x3F, 0, 0, 0x20, 0x40, 0, 0, 0x40, 0xC0}));
  EXPECT_EQ(Bytes(data.end() - 4, data.end()), (Bytes{0, 0, 0x70, 0x41}));  // 15.0
}

TEST(EncodeFields, ClipItemsRestartTheOccurrenceCounter) {
  auto e = Encode(kScheme, ArchiveText(R"(<XClip id="c">
      <Clip Time="1"><Value>2</Value><Value>3</Value></Clip>
      <Clip Time="4"><Value>5</Value><Value>6</Value></Clip></XClip>)"));
  // After the four-byte count, each item is its Time and then its two Value fields, which take the
  // elements in turn. The second item has to start again at its own first Value; a counter carried
  // over from the first item would miss the 5.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {2, 0, 0, 0}, {1, 2, 3}, {4, 5, 6}}));
}

TEST(EncodeFields, FieldWithoutValueTypeNeedsNoElement) {
  // The decoder writes no element for a field whose text is no value type.
  auto e = Encode(kScheme, ArchiveText(R"(<XSkip id="s"><After>9</After></XSkip>)"));
  // Pixels adds no bytes and its absence is no error, so After follows the header directly.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {9}}));
}

TEST(EncodeFields, ImageDataGoesToImageInsertion) {
  const std::string image = R"(<XImage id="i"><Name>tex</Name><Width>1</Width><Height>1</Height>
      <MipLevels>1</MipLevels><Format>0</Format><Data Xpack="4">)";
  auto e = Encode(kScheme, ArchiveText(image + "AQIDBA==</Data></XImage>"));
  // Name is string 1, then width, height and mip levels are 1 and the format is 0, in four bytes
  // each. The Base64 text decodes to 1, 2, 3, 4 and is preceded by its count of 4.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {1}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {4, 1, 2, 3, 4}}));
  // A picture file name is for the image code to resolve, not Base64 text.
  std::string error = EncodeError(kScheme, ArchiveText(image + "no-such-picture.png</Data></XImage>"));
  // Checks the start of the message alone; rfind with position 0 can match nowhere else. It shows
  // that the text was taken for a file name, not for damaged Base64.
  EXPECT_EQ(error.rfind("Error: File ", 0), 0u) << error;
}

TEST(EncodeContainers, ContainerHeaderFromZverAndNoCntr) {
  // Zver fills the three header bytes, low byte first: 70000 is 0x011170 and gives 70 11 01. With
  // NoCntr there is no header, and a Zver beside it is dropped. The last byte of each expected
  // list is the empty Label, string 0.
  struct Case {
    const char* attributes;
    bool has_ctnr;
    Bytes expected;
  } cases[] = {
      {"", true, {0, 0, 0, 0}},
      {R"(Zver="1")", true, {1, 0, 0, 0}},
      {R"(Zver="70000")", true, {0x70, 0x11, 0x01, 0}},
      {R"(NoCntr="true" Zver="5")", false, {0}},
      {R"(NoCntr="false")", false, {0}},  // present is what counts
  };
  for (const Case& c : cases) {
    auto e = Encode(kScheme, ArchiveText(std::string("<XLabel id=\"x\" ") + c.attributes + "><Label/></XLabel>"));
    EXPECT_EQ(e->doc.Containers()[1].HasCtnr, c.has_ctnr) << c.attributes;
    EXPECT_EQ(e->Data(1), c.expected) << c.attributes;
  }
}

TEST(EncodeContainers, StringsAreNumberedDepthFirstAcrossReferences) {
  // w1's strings after its reference come after w2's; w2's reference back to
  // w1 (begun) writes the position only. Packed strings may be quoted.
  auto e = Encode(kScheme, ArchiveText(R"(
    <XWords id="w1"><Pre>one</Pre><Next href="w2"/><Words Xpack="2">"with space" three</Words></XWords>
    <XWords id="w2"><Pre>two</Pre><Next href="w1"/><Words Xpack="0"></Words></XWords>)"));
  EXPECT_EQ(e->Strings(), (std::vector<std::string>{"", "one", "two", "with space", "three"}));
  // String 1, then position 2 for w2, then the count 2 with strings 3 and 4. String 2 is missing
  // here because w2 was encoded between Next and Words and took that number for its own Pre.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {1, 2, 2, 3, 4}}));
  EXPECT_EQ(e->Data(2), Cat({kHeader0, {2, 1, 0}}));
}

TEST(EncodeContainers, FirstErrorIsTheOneMetDepthFirst) {
  // w1's bad count comes after its reference to w2, whose field is missing:
  // encoding each reference at once meets w2's error first.
  const char* w2_broken = R"(<XWords id="w2"><Next/><Words Xpack="0"/></XWords>)";
  const char* w2_fine = R"(<XWords id="w2"><Pre/><Next/><Words Xpack="0"/></XWords>)";
  std::string w1 = R"(<XWords id="w1"><Pre>a</Pre><Next href="w2"/><Words Xpack="many">b</Words></XWords>)";
  // Both objects are faulty, and the fault of w2 is reported because it is reached through Next
  // before the Words of w1. The second check mends w2 to show that the bad count of w1 is then
  // found.
  EXPECT_EQ(EncodeError(kScheme, ArchiveText(w1 + w2_broken)), "Error: Property \"Pre\" not found");
  EXPECT_EQ(EncodeError(kScheme, ArchiveText(w1 + w2_fine)),
            "Error: 'many' is not a valid integer value (attribute \"Xpack\" of <Words>)");
}

TEST(EncodeContainers, ErrorLinesOfTheEncoder) {
  // Each line is compared whole. An attribute error names the element with its id if it has one,
  // and an attribute that is present but empty counts as a bad integer, not as a missing one.
  struct Case {
    const char* objects;
    const char* line;
  } cases[] = {
      {R"(<XKeys id="k"><Keys Xpack="1">1 2 3 4 5 6</Keys></XKeys>)", "Error: Not found Xpack for XKeyCollection"},
      {R"(<XWords id="w"><Pre/><Next/></XWords>)", "Error: Property \"Words\" not found"},
      {R"(<XLabel id="x" Zver="1.5"><Label/></XLabel>)",
       "Error: '1.5' is not a valid integer value (attribute \"Zver\" of <XLabel id=\"x\">)"},
      {R"(<XLabel id="x" Xid=""><Label/></XLabel>)",
       "Error: '' is not a valid integer value (attribute \"Xid\" of <XLabel id=\"x\">)"},
      {R"(<XPair id="p"><A>x1</A><B>2</B></XPair>)", "Error: Try write XInt: x1"},
      {R"(<XUnknownType id="u"/>)", "Error: No object in xomObjects has a type of the type table"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeError(kScheme, ArchiveText(c.objects)), c.line) << c.objects;
}

// ---- Numbering and order ---------------------------------------------------

struct OrderCase {
  const char* types;
  const char* objects;
  // Ids expected at positions 1 and up, without the placeholder at position 0.
  std::vector<std::string> order;
  // Position, after sorting, of the first object in the archive whose type is in the table.
  // Sorting moves the root but does not choose another one.
  uint32_t root;
};

TEST(EncodeContainers, SortByTypeTablePositionThenXid) {
  const char* a1b1a2 = R"(<XLabel id="A1"><Label/></XLabel><XMap id="B1"/><XLabel id="A2"/>)";
  // A1 and A2 have no Xid and keep their archive order. "none" sorts before Xid 5 and 7, and -4
  // sorts before 0. In the third case x7 stands first in the archive, so the root is position 3.
  // Several labels lack their Label element without an error, because the root does not refer to
  // them and they are never encoded.
  OrderCase cases[] = {
      {"<XLabel/><XMap/>", a1b1a2, {"A1", "A2", "B1"}, 1},
      {"<XMap/><XLabel/>", a1b1a2, {"B1", "A1", "A2"}, 2},
      {"<XLabel/>", R"(<XLabel id="x7" Xid="7"><Label/></XLabel><XLabel id="x5" Xid="5"/><XLabel id="none"/>)",
       {"none", "x5", "x7"}, 3},
      // The placeholder keeps position 0 whatever the Xid values.
      {"<XLabel/>", R"(<XLabel id="first" Xid="0"><Label/></XLabel><XLabel id="neg" Xid="-4"/>)", {"neg", "first"}, 2},
      // An object whose type is not in the table is skipped; the next one is the root.
      {"<XLabel/>", R"(<XMap id="skipped"/><XLabel id="root"><Label/></XLabel>)", {"root"}, 1},
  };
  for (const OrderCase& c : cases) {
    auto e = Encode(kScheme, ArchiveText(c.objects, c.types, true));
    EXPECT_EQ(e->Names(), c.order) << c.objects;
    EXPECT_EQ(e->doc.Handle.Header.RootIndex(), c.root) << c.objects;
    EXPECT_EQ(e->doc.Handle.Header.ContainerCount(), c.order.size()) << c.objects;
    // The placeholder must stay in front whatever is sorted behind it, since a reference of 0
    // means no container.
    EXPECT_EQ(e->doc.Containers()[0].Index, 0);
    EXPECT_TRUE(e->doc.Containers()[0].Name.empty());
  }
}

TEST(EncodeContainers, CountsCreationNumbersAndUnreachedContainers) {
  auto e = Encode(kScheme, ArchiveText(R"(<XLabel id="A1"><Label/></XLabel><XMap id="B1"/><XLabel id="A2"/>)",
                                       "<XMap/><XLabel/>", true));
  EXPECT_EQ(e->doc.Handle.Types[0].Count(), 1);
  EXPECT_EQ(e->doc.Handle.Types[1].Count(), 2);
  const auto& c = e->doc.Containers();
  // Index keeps the order of creation, counted from 1 in archive order. The sorted order is B1,
  // A1, A2, and these were created second, first and third.
  EXPECT_EQ((std::vector<int32_t>{c[1].Index, c[2].Index, c[3].Index}), (std::vector<int32_t>{2, 1, 3}));
  // Only the root is reached: the others keep no bytes, and the file holds
  // just their "CTNR" prefixes.
  EXPECT_EQ(e->Data(1), Bytes{});
  EXPECT_EQ(e->Data(3), Bytes{});
  ByteBuffer file = e->doc.SaveToBytes();
  std::string tail(file.end() - 16, file.end());
  // B1 and A2 are bare prefixes of 4 bytes, while A1 between them has its prefix, three header
  // bytes and string 0. Together that is the 16 bytes cut off above. The length 8 is needed
  // because the text contains zero bytes.
  EXPECT_EQ(tail, std::string("CTNR") + std::string("CTNR\0\0\0\0", 8) + "CTNR");
}

TEST(EncodeContainers, DuplicateIdsResolveToTheFirstInFileOrder) {
  // The second "dup" sorts first (smaller Xid), so references go there.
  auto e = Encode(kScheme, ArchiveText(R"(
    <XRefs id="r"><Name/><Item href="dup"/></XRefs>
    <XLabel id="dup" Xid="9"><Label>late</Label></XLabel>
    <XLabel id="dup" Xid="1"><Label>early</Label></XLabel>)"));
  ASSERT_EQ(e->Names(), (std::vector<std::string>{"r", "dup", "dup"}));
  // The reference is 2, the position of the "dup" with Xid 1, although the one with Xid 9 comes
  // first in the archive.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {0}, {1, 2}}));
  EXPECT_EQ(e->Data(2), Cat({kHeader0, {1}}));
  EXPECT_EQ(e->Data(3), Bytes{});
  // "late" is absent from the table: the second "dup" is not reached, so its strings are not
  // numbered either.
  EXPECT_EQ(e->Strings(), (std::vector<std::string>{"", "early"}));
}

TEST(EncodeContainers, LongChainOfReferences) {
  // Each object refers to the next, so encoding goes n references deep before the first container
  // is finished. An encoder that used a level of the call stack per reference could run out of it
  // here. Under AddressSanitizer the chain is ten times shorter.
  const int n = kAddressSanitizer ? 100000 : 1000000;
  std::string objects;
  objects.reserve(static_cast<size_t>(n) * 64);
  for (int k = 0; k < n; ++k) {
    std::string id = std::to_string(k);
    objects += "<XRefs id=\"r" + id + "\"><Name>n" + id + "</Name><Item href=\"r" + std::to_string(k + 1) +
               "\"/></XRefs>\n";
  }
  auto e = Encode(kScheme, ArchiveText(objects));
  ASSERT_EQ(e->doc.Handle.Header.ContainerCount(), static_cast<uint32_t>(n));
  // One name per object, plus the empty string at number 0.
  ASSERT_EQ(e->doc.Handle.Strings.Count(), static_cast<uint32_t>(n + 1));
  // Names are numbered down the chain; the last item names no container.
  EXPECT_EQ(e->doc.Handle.Strings.Get(n), "n" + std::to_string(n - 1));
  // String 1, then one item that refers to position 2, the next link of the chain.
  EXPECT_EQ(e->Data(1), Cat({kHeader0, {1}, {1, 2}}));
  Bytes last = e->Data(static_cast<uint32_t>(n));
  // The last two bytes are the count 1 and the reference 0, as no object has the id that follows
  // the last one. The string number before them is left out of the check, since it takes more than
  // one byte at this size.
  Bytes tail(last.end() - 2, last.end());
  EXPECT_EQ(tail, (Bytes{1, 0}));
}

}  // namespace
}  // namespace quarvel
