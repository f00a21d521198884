// Archive -> XOM -> archive with the real program: a hand-written archive
// covering every value type and collection kind comes back as the same text
// (with "-id" and "-xfloat"), and its XOM file comes back as the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RunBinary.h"
#include "support/TempDir.h"

namespace quarvel {
namespace {

using test::ProcessResult;
using test::TempDir;

// One scheme serves both directions, so each field here must suit what kArchive holds. NotOne,
// marked Nver 1, appears in each XNode of the archive, while Later, marked Xver 3 under a type of
// Xver 2, appears in none, not even in the object with Zver 3. A new field needs matching elements
// in kArchive at the same position, because the text is compared whole. Xpack there counts items,
// not words or numbers: Words has 4 for one, "two words", an empty string and three, and Points
// has 2 for six numbers, three to a vector.
const char kScheme[] = R"(<?xml version="1.0" encoding="utf-8"?>
<xomSCHM Xgame="WUM">
  <XContainer guid="{00000000-0000-0000-0000-000000000001}" Xver="1" Xtype="XClass">
    <XNode guid="{00000000-0000-0000-0000-000000000002}" Xver="2">
      <Name>XString</Name>
      <I>XInt</I><U>XUInt</U><I8>XInt8</I8><U8>XUInt8</U8><I16>XInt16</I16><U16>XUInt16</U16>
      <F>XFloat</F><B>XBool</B><E>XEnum</E><C>XColor4ub</C><H>XUIntHex</H><G>XGUID</G>
      <V2>XVector2f</V2><V3>XVector3f</V3><V4>XVector4f</V4>
      <M34>XMatrix34</M34><M>XMatrix</M><Box>XBoundBox</Box>
      <Attr X="XFloat" S="XString" Xpack="true" href="XNode"/>
      <Kids Xtype="XCollection" href="XNode"/>
      <Words Xtype="XCollection" Xpack="true">XString</Words>
      <Raw Xtype="XCollection" Xpack="true">XBase64Byte</Raw>
      <Points Xtype="XCollection" Xpack="true">XVector3f</Points>
      <Map Xtype="XMapCollection" K="XInt" V="XString"/>
      <Texts Xtype="XCollection">XString</Texts>
      <Keys Xtype="XKeyCollection" Xpack="true">XKey</Keys>
      <Later Xver="3">XInt</Later>
      <NotOne Nver="1">XInt16</NotOne>
    </XNode>
    <XTransform guid="{ABCDEF01-2345-6789-ABCD-EF0123456789}" Xver="1">
      <Clip Xtype="XClipCollection" T="XFloat"><Value>XInt</Value><Value>XInt</Value><Ref href="XNode"/></Clip>
      <Chan Xtype="XChannelCollection"><W>XUInt8</W><Sub Xtype="XCollection" A="XInt16"/></Chan>
    </XTransform>
  </XContainer>
</xomSCHM>
)";

// The archive as the program writes it: objects in the order they are first
// met from the root, Xid giving the file order (XNode before XTransform).
const char kArchive[] = R"(<?xml version="1.0" encoding="utf-8"?>
<xomArchive>
  <xomTypes>
    <XNode/>
    <XTransform Xver="4"/>
  </xomTypes>
  <xomObjects>
    <XNode id="id-0" Xid="2">
      <Name>root &amp; &lt;more&gt; &quot;q&quot; &apos;a&apos;</Name>
      <I>-2147483648</I>
      <U>-1</U>
      <I8>-5</I8>
      <U8>200</U8>
      <I16>-300</I16>
      <U16>65000</U16>
      <F>0.1</F>
      <B>true</B>
      <E>7</E>
      <C>FF00FF80</C>
      <H>DEADBEEF</H>
      <G>{01234567-89AB-CDEF-0123-456789ABCDEF}</G>
      <V2>1.5 -2</V2>
      <V3>1 2 16777216</V3>
      <V4>0 -0 1E-5 1.234568E7</V4>
      <M34>1 2 3 4 5 6 7 8 9 10 11 12</M34>
      <M>1 0 0 0 0 1 0 0 0 0 1 0 0.25 0.5 0.75 1</M>
      <Box>-1 -1 -1 1 1 1</Box>
      <Attr X="2.5" S="first child" href="id-1"/>
      <Kids href="id-2"/>
      <Kids/>
      <Kids href="id-0"/>
      <Words Xpack="4">one &quot;two words&quot; &quot;&quot; three</Words>
      <Raw Xpack="5">AQIDBAU=</Raw>
      <Points Xpack="2">1 2 3 -4 -5 -6</Points>
      <Map K="1" V="a"/>
      <Map K="-2" V=""/>
      <Texts>t1</Texts>
      <Texts>  spaced  </Texts>
      <Keys Xpack="1">0 1 2 3 4 5</Keys>
      <NotOne>12</NotOne>
    </XNode>
    <XNode id="id-1" Xid="3" Zver="3">
      <Name>first child</Name>
      <I>0</I>
      <U>-294967296</U>
      <I8>0</I8>
      <U8>0</U8>
      <I16>0</I16>
      <U16>0</U16>
      <F>0</F>
      <B>false</B>
      <E>0</E>
      <C>00000000</C>
      <H>00000000</H>
      <G>{00000000-0000-0000-0000-000000000000}</G>
      <V2>0 0</V2>
      <V3>0 0 0</V3>
      <V4>0 0 0 0</V4>
      <M34>0 0 0 0 0 0 0 0 0 0 0 0</M34>
      <M>0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0</M>
      <Box>0 0 0 0 0 0</Box>
      <Attr X="0" S=""/>
      <Words Xpack="0"></Words>
      <Raw Xpack="0"></Raw>
      <Points Xpack="0"></Points>
      <Keys Xpack="0"></Keys>
      <NotOne>0</NotOne>
    </XNode>
    <XTransform id="id-2" Xid="4">
      <Clip T="0.5">
        <Value>1</Value>
        <Value>2</Value>
        <Ref href="id-3"/>
      </Clip>
      <Clip T="-1">
        <Value>3</Value>
        <Value>4</Value>
        <Ref href="id-1"/>
      </Clip>
      <Chan>
        <W>9</W>
        <Sub A="-7"/>
        <Sub A="8"/>
      </Chan>
      <Chan>
        <W>10</W>
      </Chan>
    </XTransform>
    <XNode id="id-3" Xid="1">
      <Name>third</Name>
      <I>1</I>
      <U>2</U>
      <I8>3</I8>
      <U8>4</U8>
      <I16>5</I16>
      <U16>6</U16>
      <F>3.4028235E38</F>
      <B>true</B>
      <E>-8</E>
      <C>12345678</C>
      <H>9ABCDEF0</H>
      <G>{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}</G>
      <V2>1 1</V2>
      <V3>1 1 1</V3>
      <V4>1 1 1 1</V4>
      <M34>1 1 1 1 1 1 1 1 1 1 1 1</M34>
      <M>2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2</M>
      <Box>3 3 3 3 3 3</Box>
      <Attr X="-0.5" S="third" href="id-2"/>
      <Words Xpack="1">café</Words>
      <Raw Xpack="1">/w==</Raw>
      <Points Xpack="1">0.1 0.2 0.3</Points>
      <Texts>third</Texts>
      <Keys Xpack="2">1 2 3 4 5 6 7 8 9 10 11 12</Keys>
      <NotOne>-1</NotOne>
    </XNode>
  </xomObjects>
</xomArchive>
)";

// Each TEST_F gets a fresh fixture object, so files written by one test are not there for the
// next. Within a test the runs share work_, which is how the output of one run becomes the input
// of the following one.
class RoundTrip : public ::testing::Test {
 protected:
  // The runs in these tests name no scheme, so it must lie in the working directory under this
  // file name before the first Run.
  void SetUp() override { work_.Write("XOMSCHM.dat", kScheme); }
  ProcessResult Run(const std::vector<std::string>& args) {
    ProcessResult r = test::RunBinaryIn(QUARVEL_BINARY, work_.Path(), args, capture_.Path());
    // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
    // value. After a failed run the test goes on, and its later comparisons may fail as a
    // consequence; the first failure, with the program's output, is the one to read.
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r;
  }
  TempDir work_;
  TempDir capture_;
};

// The text comparison alone would miss data lost in the XOM file but filled in again on reading,
// and the byte comparison alone would miss wrong text that encodes alike, so both are made. The
// order of runs matters, as each reads the file the previous one wrote.
TEST_F(RoundTrip, ArchiveToXomAndBackGivesTheSameTextAndBytes) {
  work_.Write("all.xml", kArchive);
  Run({"all.xml"});
  // Both options are needed for an exact match: kArchive carries Xid attributes, and these number
  // the objects differently from their order in the text (id-3 has Xid 1, id-0 has 2).
  Run({"all.xom", "-id", "-xfloat", "-out", "back.xml"});
  std::string back = work_.Read("back.xml");
  // Compares every character, so indentation, attribute order, escapes and number spelling count
  // too. Unsigned XUInt values are expected in signed form: 4000000000 stands as -294967296, which
  // is 4000000000 - 4294967296.
  EXPECT_EQ(back, kArchive);
  Run({"back.xml", "-out", "back.xom"});
  std::string xom = work_.Read("all.xom");
  // Two empty strings would compare equal below, so an empty result must stop the test here.
  ASSERT_FALSE(xom.empty());
  EXPECT_EQ(work_.Read("back.xom"), xom);
}

// A type that a mod adds: its name is in no catalogue of the program, only in
// the scheme. Its containers are looked up by that name when read back, so
// the tool reads what it wrote.
TEST_F(RoundTrip, TypeOfTheSchemesOwnConvertsBothWays) {
  // Replaces the scheme that SetUp wrote under the same name, so both directions of this test know
  // ModGadget.
  work_.Write("XOMSCHM.dat", R"(<xomSCHM Xgame="WUM">
  <XContainer>
    <XNode guid="{00000000-0000-0000-0000-000000000002}" Xver="2">
      <Kids Xtype="XCollection" href="XNode"/>
    </XNode>
    <ModGadget guid="{00000000-0000-0000-0000-0000000000AA}" Xver="1">
      <Power>XInt</Power>
      <Label>XString</Label>
      <Next href="XNode"/>
    </ModGadget>
  </XContainer>
</xomSCHM>
)");
  // Objects stand in depth-first order of reference: id-0 leads to id-1, whose Next leads to id-2,
  // and only then comes id-3, the second of the Kids. An object without children keeps separate
  // start and end tags, while an empty reference is written as a single tag.
  constexpr char kModArchive[] = R"(<?xml version="1.0" encoding="utf-8"?>
<xomArchive>
  <xomTypes>
    <XNode/>
    <ModGadget/>
  </xomTypes>
  <xomObjects>
    <XNode id="id-0">
      <Kids href="id-1"/>
      <Kids href="id-3"/>
    </XNode>
    <ModGadget id="id-1">
      <Power>42</Power>
      <Label>gadget</Label>
      <Next href="id-2"/>
    </ModGadget>
    <XNode id="id-2"></XNode>
    <ModGadget id="id-3">
      <Power>-7</Power>
      <Label>other</Label>
      <Next/>
    </ModGadget>
  </xomObjects>
</xomArchive>
)";
  work_.Write("mod.xml", kModArchive);
  Run({"mod.xml"});
  // Run without "-id", which is why the expected text has id but no Xid attributes.
  Run({"mod.xom", "-out", "back.xml"});
  EXPECT_EQ(work_.Read("back.xml"), kModArchive);
  // Encodes the program's own text rather than mod.xml, so the last comparison covers the full
  // circle.
  Run({"back.xml", "-out", "back.xom"});
  const std::string xom = work_.Read("mod.xom");
  ASSERT_FALSE(xom.empty());
  EXPECT_EQ(work_.Read("back.xom"), xom);
}

}  // namespace
}  // namespace quarvel
