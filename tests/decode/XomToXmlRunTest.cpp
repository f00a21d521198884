// The XOM-to-XML run of the real program: output names, the progress line,
// "-cl" and "-id", and errors that end the run without output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/DecodeSupport.h"
#include "scheme/ValueCodec.h"
#include "util/Base64.h"
#include "support/RunBinary.h"
#include "support/SchemeTexts.h"
#include "support/TempDir.h"
#include "support/XomBuilder.h"

namespace quarvel {
namespace {

using test::Fields;
using test::ProcessResult;
using test::TempDir;
using test::XomBuilder;

// The one type used by the short tests. As its bytes are laid out below, an XNode holds the list
// Items, a Var count followed by a four-byte A per item, and then the reference Next.
const std::string kScheme = test::SchemeText({test::XNodeType('1')});

// Runs the built program with work_ as its directory, so file names in the arguments and in Read
// or Exists are relative to the same place. The captured output goes to a directory of its own,
// which keeps it out of the files under test. GoogleTest makes a new fixture object for each test,
// so no output is carried over from one test to another.
class XomToXmlRun : public ::testing::Test {
 protected:
  // The runs name no scheme in their arguments, so the file must lie in the work directory under
  // this name. A test that needs other types overwrites it before its first Run.
  void SetUp() override { work_.Write("XOMSCHM.dat", kScheme); }
  ProcessResult Run(const std::vector<std::string>& args) {
    return test::RunBinaryIn(QUARVEL_BINARY, work_.Path(), args, capture_.Path());
  }
  void WriteXom(const std::string& name, const std::vector<uint8_t>& bytes) {
    XomBuilder::WriteBytes(work_ / name, bytes);
  }
  // The first node has one item with A = 7 and refers to container 2; the second has no items and
  // no reference. In the archive, container positions from 1 become ids from 0, so reference 2 is
  // written as "id-1".
  static std::vector<uint8_t> TwoNodes() {
    return XomBuilder()
        .Type("XNode", 1, 2)
        .Ctnr(Fields().Var(1).U32(7).Var(2))
        .Ctnr(Fields().Var(0).Var(0))
        .Bytes();
  }

  TempDir work_;
  TempDir capture_;
};

TEST_F(XomToXmlRun, WritesTheArchiveBesideTheInput) {
  WriteXom("level.xom", TwoNodes());
  ProcessResult r = Run({"level.xom", "-l"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The "XNode [n]" lines come from "-l" and count containers from 1, unlike the ids in the
  // archive.
  EXPECT_EQ(r.out,
            "Xgame = WUM\n"
            "XNode [1]\n"
            "XNode [2]\n"
            "... conversion level.xom >> level.xml done.\n");
  // An empty list leaves no element at all, while an empty reference still leaves a bare Next, as
  // the second node shows.
  EXPECT_EQ(work_.Read("level.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<xomArchive>\n"
            "  <xomTypes>\n"
            "    <XNode/>\n"
            "  </xomTypes>\n"
            "  <xomObjects>\n"
            "    <XNode id=\"id-0\">\n"
            "      <Items A=\"7\"/>\n"
            "      <Next href=\"id-1\"/>\n"
            "    </XNode>\n"
            "    <XNode id=\"id-1\">\n"
            "      <Next/>\n"
            "    </XNode>\n"
            "  </xomObjects>\n"
            "</xomArchive>\n");
}

TEST_F(XomToXmlRun, GameFormatLeavesOutTypesAndXid) {
  WriteXom("level.xom", TwoNodes());
  // "-id" is given together with "-cl" to show that the game format wins: no Xid is written
  // although it was asked for.
  ProcessResult r = Run({"level.xom", "-cl", "-id"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string xml = work_.Read("level.xml");
  EXPECT_EQ(xml.find("xomTypes"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Xid"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<XNode id=\"id-1\">"), std::string::npos) << xml;

  // The same input without "-cl" shows that "-id" does have an effect. Container 2 gets Xid 2
  // beside the id "id-1". This run replaces the level.xml of the run before.
  r = Run({"level.xom", "-id"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(work_.Read("level.xml").find("<XNode id=\"id-1\" Xid=\"2\">"), std::string::npos);
}

TEST_F(XomToXmlRun, OutputInAMissingDirectory) {
  WriteXom("level.xom", TwoNodes());
  ProcessResult r = Run({"level.xom", "-out", "made/out.xml"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // The missing directory is created, and the progress line gives the file name alone, without
  // "made/".
  EXPECT_EQ(r.out, "Xgame = WUM\n... conversion level.xom >> out.xml done.\n");
  EXPECT_TRUE(work_.Exists("made/out.xml"));
}

TEST_F(XomToXmlRun, ErrorsEndTheRunWithoutOutput) {
  // The first count is four bytes of seven bits each, FF FF FF 7F, which makes 2^28 - 1 =
  // 268435455 with just three bytes left to read. The next two cases point at containers 9 and 5
  // in a file that has one. In the last, the scheme lacks the type. Containers in these messages
  // count from 1, type entries from 0.
  struct Case {
    std::vector<uint8_t> xom;
    std::string line;
  } cases[] = {
      {XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Raw({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0})).Bytes(),
       "Error: Count 268435455 of Items runs past the end of XContainer[1]: XNode"},
      {XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Var(0).Var(9)).Bytes(),
       "Error: Reference 9 of Next in XContainer[1]: XNode names no loaded container"},
      {XomBuilder().Type("XNode", 1, 1).Ctnr(Fields().Var(0).Var(0)).Root(5).Bytes(),
       "Error: RootIndex 5 names no loaded container"},
      {XomBuilder().Type("XLight", 1, 1).Ctnr(Fields().Var(0).Var(0)).Bytes(), "Error: Try read XLight type [0]"},
  };
  for (const Case& c : cases) {
    WriteXom("bad.xom", c.xom);
    ProcessResult r = Run({"bad.xom"});
    EXPECT_EQ(r.exit_code, 2) << c.line;
    // The error line goes to standard output, after the scheme line and in place of the progress
    // line.
    EXPECT_EQ(r.out, "Xgame = WUM\n" + c.line + "\n");
    EXPECT_FALSE(work_.Exists("bad.xml")) << c.line;
  }
  // Under "-cl" the type list is not built, so the decoder reports the type.
  WriteXom("bad.xom", XomBuilder().Type("XLight", 1, 1).Ctnr(Fields()).Bytes());
  ProcessResult r = Run({"bad.xom", "-cl"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "Xgame = WUM\nError: XLight not found in xomSCHM\n");
  EXPECT_FALSE(work_.Exists("bad.xml"));
}

// Large raw byte lists are not held as text: their Base64 is made as the file
// is written, in chunks. The file must be the same text, across chunk
// boundaries and the final padding, and read back to the same archive.
TEST_F(XomToXmlRun, LargeByteListsAreWrittenAsTheirBase64) {
  work_.Write("XOMSCHM.dat", R"(<xomSCHM Xgame="WUM">
  <XContainer>
    <XDataBank guid="{00000000-0000-0000-0000-000000000002}" Xver="1">
      <Large Xtype="XCollection" Xpack="true">XBase64Byte</Large>
      <Small Xtype="XCollection" Xpack="true">XBase64Byte</Small>
      <Tail>XInt</Tail>
    </XDataBank>
  </XContainer>
</xomSCHM>)");
  // 1000001 is 3 * 333333 + 2, so the Base64 ends in a group with one "=".
  std::vector<uint8_t> large(1000001);  // more than one chunk, not whole groups of three
  // The bytes vary with their index, so a chunk that is lost, repeated or out of order changes the
  // text.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  // FB FF 00 gives "+/8A", covering both characters of Base64 that are neither letter nor digit,
  // and the lone 3E gives "Pg==" with double padding.
  const std::vector<uint8_t> small = {0xFB, 0xFF, 0x00, 0x3E};
  Fields fields;
  fields.Var(static_cast<uint32_t>(large.size()));
  for (uint8_t b : large) fields.U8(b);
  fields.Var(static_cast<uint32_t>(small.size()));
  for (uint8_t b : small) fields.U8(b);
  // A value after both lists shows that reading goes on at the right byte once they have been
  // passed over.
  fields.U32(42);
  const std::vector<uint8_t> xom = XomBuilder().Type("XDataBank", 1, 1).Ctnr(fields).Bytes();
  WriteXom("blob.xom", xom);

  ProcessResult r = Run({"blob.xom"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(work_.Read("blob.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<xomArchive>\n"
            "  <xomTypes>\n"
            "    <XDataBank/>\n"
            "  </xomTypes>\n"
            "  <xomObjects>\n"
            "    <XDataBank id=\"id-0\">\n"
            "      <Large Xpack=\"1000001\">" +
                Base64EncodeBytes(large) +
                "</Large>\n"
                "      <Small Xpack=\"4\">+/8APg==</Small>\n"
                "      <Tail>42</Tail>\n"
                "    </XDataBank>\n"
                "  </xomObjects>\n"
                "</xomArchive>\n");

  // Converts the archive to XOM and back to XML. The two archives are compared inside EXPECT_TRUE,
  // so a mismatch does not print more than a megabyte of text.
  r = Run({"blob.xml", "-out", "back.xom"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  r = Run({"back.xom", "-out", "back.xml"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(work_.Read("back.xml") == work_.Read("blob.xml"));
}

// Long lists of numbers get their text as the file is written, made on a
// second thread a slice at a time, and are read back on two cores: the text
// must be each value's own text, the file the same on standard output, and
// the archive must convert back to the same values.
TEST_F(XomToXmlRun, LongNumberListsAreWrittenAndReadBackExactly) {
  work_.Write("XOMSCHM.dat", R"(<xomSCHM Xgame="WUM">
  <XContainer>
    <XDataBank guid="{00000000-0000-0000-0000-000000000002}" Xver="1">
      <Floats Xtype="XCollection" Xpack="true">XFloat</Floats>
      <Shorts Xtype="XCollection" Xpack="true">XInt16</Shorts>
    </XDataBank>
  </XContainer>
</xomSCHM>)");
  Fields fields;
  std::string floats_text;
  std::string shorts_text;
  constexpr uint32_t kFloats = 200003;  // several slices, the last one short
  fields.Var(kFloats);
  for (uint32_t i = 0; i < kFloats; ++i) {
    // Each block of 1000 values repeats the one before lowered by about 1, so a slice written
    // twice or out of place shows up. The values start at 0 and reach about -200, which gives
    // texts of many lengths and both signs.
    const float f = static_cast<float>(i % 1000) * 0.731f - static_cast<float>(i) * 1e-3f;
    fields.F32(f);
    // The expected text is built value by value with the codec's own formatter and one blank
    // between values, with none before the first.
    floats_text += (i ? " " : "") + FormatFloatValue(f, false);
  }
  constexpr uint32_t kShorts = 400001;
  fields.Var(kShorts);
  for (uint32_t i = 0; i < kShorts; ++i) {
    // The product is cut to 16 bits: i = 5 gives 39595, which becomes -25941. As 7919 is odd,
    // 65536 consecutive indexes yield every 16-bit value once, so this list covers the whole
    // range.
    const auto v = static_cast<int16_t>(i * 7919u);
    fields.U16(static_cast<uint16_t>(v));
    shorts_text += (i ? " " : "") + std::to_string(v);
  }
  const std::vector<uint8_t> xom = XomBuilder().Type("XDataBank", 1, 1).Ctnr(fields).Bytes();
  WriteXom("mesh.xom", xom);

  ProcessResult r = Run({"mesh.xom"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string archive = work_.Read("mesh.xml");
  EXPECT_TRUE(archive == "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<xomArchive>\n"
                         "  <xomTypes>\n"
                         "    <XDataBank/>\n"
                         "  </xomTypes>\n"
                         "  <xomObjects>\n"
                         "    <XDataBank id=\"id-0\">\n"
                         "      <Floats Xpack=\"200003\">" +
                             floats_text + "</Floats>\n      <Shorts Xpack=\"400001\">" + shorts_text +
                             "</Shorts>\n"
                             "    </XDataBank>\n"
                             "  </xomObjects>\n"
                             "</xomArchive>\n");
  r = Run({"mesh.xom", "-out", "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Searched for inside the output, not compared with all of it, since standard output may carry
  // other lines as well.
  EXPECT_TRUE(r.out.find(archive) != std::string::npos);

  r = Run({"mesh.xml", "-out", "back.xom"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  r = Run({"back.xom", "-out", "back.xml"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(work_.Read("back.xml") == archive);
}

}  // namespace
}  // namespace quarvel
