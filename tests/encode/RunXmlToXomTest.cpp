// The XML-to-XOM run of the real program: output naming, progress and log
// lines, archive encodings, and runs that end with an error and write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/RunBinary.h"
#include "support/TempDir.h"

namespace quarvel {
namespace {

using test::ProcessResult;
using test::TempDir;

const char kScheme[] = R"(<?xml version="1.0" encoding="utf-8"?>
<xomSCHM Xgame="WUM">
  <XContainer guid="{00000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
    <XNode guid="{00000001-0000-0000-0000-000000000000}" Xver="1">
      <Name>XString</Name><Count>XInt</Count><Child href="XNode"/>
    </XNode>
    <XPack guid="{00000002-0000-0000-0000-000000000000}" Xver="1"><Data Xtype="XCollection" Xpack="true">XFloat</Data></XPack>
  </XContainer>
</xomSCHM>
)";

// Root, its child and an unreached node; the names need the declared
// encoding. `decorated` adds, on the same lines, what a reader must step
// over: a DOCTYPE with an internal subset, comments, a processing
// instruction and a CDATA section.
std::string Archive(std::string_view declaration, std::string_view root = "xomArchive", bool decorated = false) {
  std::string text(declaration);
  if (decorated) {
    text.pop_back();  // the DOCTYPE goes on the declaration's line
    text += "<!DOCTYPE " + std::string(root) + " [<!ELEMENT x ANY><!ENTITY unused \"<a>\"><!-- ]> --><?pi ]>?>]>\n";
  }
  text += "<" + std::string(root) + ">\n<xomObjects>\n";
  text += decorated ? "  <XNode id='a'><Name><![CDATA[caf\xC3\xA9 \t]]></Name><Count>1</Count><!-- <x/> -->"
                      "<?tool <Child href=\"c\"/>?><Child href=\"b\"/></XNode>\r\n"
                    : "  <XNode id='a'><Name>caf\xC3\xA9 \t</Name><Count>1</Count><Child href=\"b\"/></XNode>\r\n";
  text += "  <XNode id=\"b\"><Child/><Count>2</Count><Name>b&amp;c&#x41;</Name></XNode>\n";
  text += "  <XNode id=\"c\"/>\n";
  text += "</xomObjects>\n</" + std::string(root) + ">\n";
  return text;
}

// The bytes the archive above converts to (string table order: café \t, b&cA).
std::string ExpectedXom() {
  std::string x;
  auto u32 = [&x](uint32_t v) {
    for (int i = 0; i < 4; ++i) x += static_cast<char>(v >> (8 * i));
  };
  x += "MOIK";
  u32(0x2000000);
  x += std::string(16, '\0');
  u32(2);  // types: XContainer (a class), XNode
  u32(3);
  u32(1);
  x += std::string(28, '\0');
  auto type = [&](uint32_t count, uint8_t guid_first, const char* name) {
    x += "TYPE";
    u32(1);
    u32(count);
    u32(0);
    x += static_cast<char>(guid_first);
    x += std::string(15, '\0');
    std::string n(name);
    x += n + std::string(32 - n.size(), '\0');
  };
  type(0, 0, "XContainer");
  type(3, 1, "XNode");
  x += "GUID" + std::string(12, '\0');
  x += "SCHM";
  u32(1);
  x += std::string(8, '\0');
  const std::string s1 = "caf\xC3\xA9 \t", s2 = "b&cA";
  x += "STRS";
  u32(3);
  u32(1 + static_cast<uint32_t>(s1.size() + 1 + s2.size() + 1));
  u32(0);
  u32(1 + static_cast<uint32_t>(s2.size() + 1));  // sorted: "b&cA" before "café"
  u32(1);
  x += '\0' + s2 + '\0' + s1 + '\0';
  x += std::string("CTNR\0\0\0", 7) + "\x01" + std::string("\x01\0\0\0", 4) + "\x02";
  x += std::string("CTNR\0\0\0", 7) + "\x02" + std::string("\x02\0\0\0", 4) + std::string("\0", 1);
  x += "CTNR";
  return x;
}

class XmlToXomRun : public ::testing::Test {
 protected:
  void SetUp() override { work_.Write("XOMSCHM.dat", kScheme); }
  ProcessResult Run(const std::vector<std::string>& args) {
    return test::RunBinaryIn(QUARVEL_BINARY, work_.Path(), args, capture_.Path());
  }
  TempDir work_;
  TempDir capture_;
};

TEST_F(XmlToXomRun, ConvertsBesideTheInputWithProgressAndLogLines) {
  work_.Write("level.xml", Archive("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"));
  ProcessResult r = Run({"level.xml", "-l"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Object c is listed but nothing refers to it.
  EXPECT_EQ(r.out,
            "Xgame = WUM\na [1]\nb [2]\n"
            "Warning: level.xml:6:3: <XNode id=\"c\">: no reference reaches this object from the root; its data are "
            "not written\n"
            "... conversion level.xml >> level.xom done.\n");
  EXPECT_EQ(work_.Read("level.xom"), ExpectedXom());
}

TEST_F(XmlToXomRun, ArchiveEncodingsFromMarkOrDeclaration) {
  std::string utf8 = Archive("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", "anyRoot");
  std::string latin1 = Archive("<?xml version='1.0' encoding='ISO-8859-1'?>\n");
  latin1.replace(latin1.find("\xC3\xA9"), 2, "\xE9");
  std::string decorated_latin1 = Archive("<?xml version='1.0' encoding='ISO-8859-1'?>\n", "xomArchive", true);
  decorated_latin1.replace(decorated_latin1.find("\xC3\xA9"), 2, "\xE9");
  auto utf16 = [](const std::string& s, bool big_endian) {
    // The test texts are ASCII but for "é" (U+00E9).
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (size_t i = 0; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      char16_t u = c;
      if (c == 0xC3) u = static_cast<char16_t>(0xC0 | (s[++i] & 0x3F) | 0x00);
      char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
      out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"utf8.xml", utf8},
      {"bom.xml", "\xEF\xBB\xBF" + utf8},
      {"latin1.xml", latin1},
      {"le.xml", utf16(Archive("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"), false)},
      {"be.xml", utf16(Archive("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"), true)},
      {"decorated.xml", Archive("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", "xomArchive", true)},
      {"decorated-latin1.xml", decorated_latin1},
      {"decorated-le.xml", utf16(Archive("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", "xomArchive", true), false)},
      {"decorated-be.xml", utf16(Archive("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", "xomArchive", true), true)},
  };
  for (const Case& c : cases) {
    work_.Write(c.name, c.text);
    ProcessResult r = Run({c.name});
    EXPECT_EQ(r.exit_code, 0) << c.name << r.out << r.err;
    // Places count lines and characters in the text as the user sees it,
    // whatever the encoding.
    EXPECT_NE(r.out.find("Warning: " + std::string(c.name) + ":6:3: <XNode id=\"c\">"), std::string::npos)
        << c.name << r.out;
    std::string xom = std::filesystem::path(c.name).replace_extension(".xom").string();
    EXPECT_EQ(work_.Read(xom), ExpectedXom()) << c.name;
  }
}

TEST_F(XmlToXomRun, OutputNameWithoutExtensionGetsXom) {
  work_.Write("in.xml", Archive(""));
  ProcessResult r = Run({"in.xml", "-out", "made/result"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 12), "Xgame = WUM\n");
  EXPECT_NE(r.out.find("\n... conversion in.xml >> result done.\n"), std::string::npos) << r.out;
  EXPECT_EQ(work_.Read("made/result.xom"), ExpectedXom());
}

// A value attribute left out is written as its empty text reads: 0.0 for a
// float, the same bytes on every run. Each run is a process of its own, so
// anything taken from memory that was never written (it differs with the
// addresses of a run) shows as a difference.
TEST_F(XmlToXomRun, LeftOutFloatAttributesAreZeroOnEveryRun) {
  work_.Write("points.dat", R"(<xomSCHM Xgame="WUM"><XContainer guid="{00000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
      <XNode guid="{00000001-0000-0000-0000-000000000000}" Xver="1"><Pt X="XFloat" Y="XFloat" B="XUInt8"/></XNode>
    </XContainer></xomSCHM>)");
  work_.Write("pt.xml", "<xomArchive><xomObjects>\n<XNode id='a'><Pt B=\"9\"/></XNode>\n</xomObjects></xomArchive>\n");
  std::string first;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ProcessResult r = Run({"pt.xml", "-schm", "points.dat"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Xgame = WUM\n"
              "Warning: pt.xml:2:15: <XNode id=\"a\">, field Pt: attribute X (XFloat) is missing; written as the "
              "empty text reads\n"
              "Warning: pt.xml:2:15: <XNode id=\"a\">, field Pt: attribute Y (XFloat) is missing; written as the "
              "empty text reads\n"
              "... conversion pt.xml >> pt.xom done.\n");
    const std::string xom = work_.Read("pt.xom");
    // The one container ends the file: its 3-byte header, X and Y as 0.0, B.
    const std::string container = std::string("CTNR\0\0\0", 7) + std::string(8, '\0') + "\x09";
    ASSERT_GE(xom.size(), container.size());
    EXPECT_EQ(xom.substr(xom.size() - container.size()), container);
    if (run == 0) first = xom;
    EXPECT_EQ(xom, first);
  }
}

// Every document here is not well-formed XML 1.0, or uses an entity other
// than the five predefined ones, and each once converted as if nothing were
// wrong. The run ends with one line on standard error naming the place,
// exit code 1, and an older output untouched.
TEST_F(XmlToXomRun, MalformedArchivesAreRefusedAtTheirPlace) {
  const std::string head = "<?xml version=\"1.0\"?>\n<xomArchive>\n<xomObjects>\n";
  const std::string tail = "</xomObjects>\n</xomArchive>\n";
  auto with = [&](const std::string& objects) { return head + objects + "\n" + tail; };
  const std::string node = "<XNode id='a'><Name>n</Name><Count>1</Count><Child/></XNode>";
  struct Case {
    std::string archive;
    std::string report;  // the start of the line: file, line, column, what
  } cases[] = {
      {with("<XNode id='a'><Name>a&nbsp;b</Name></XNode>"), "bad.xml:4:22: undefined entity &nbsp;; use &#160; or"},
      {with("<XNode id='a' Count='1' Count='2'/>"), "bad.xml:4:25: the attribute Count is written twice"},
      {with(node) + "<XNode id='b'/>\n", "bad.xml:7:1: text after the end of the archive"},
      {with(node) + "lost edit\n", "bad.xml:7:1: text after the end of the archive"},
      {with("<XNode id='a<b'/>"), "bad.xml:4:13: a < in an attribute value; write &lt;"},
      {with("<XNode id='a'><Name>salt & pepper</Name></XNode>"), "bad.xml:4:26: a & that starts no entity or character reference"},
      {with("<XNode id='a'><Name>a]]>b</Name></XNode>"), "bad.xml:4:22: ]]> in text; write ]]&gt;"},
      {with("<XNode id='a'><Name>a\x01</Name></XNode>"), "bad.xml:4:22: the character U+0001 is not allowed in XML"},
      {with("<XNode id='a'><Name>&#0;</Name></XNode>"), "bad.xml:4:21: the character reference &#0; names no XML"},
      {with("<XNode id='a'><Name>&#x110000;</Name></XNode>"), "bad.xml:4:21: the character reference &#x110000;"},
      {"<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?>\n<xomArchive><xomObjects/></xomArchive>\n", "bad.xml:2:1: an XML declaration"},
      {with("<!-- a -- b -->" + node), "bad.xml:4:8: -- inside a comment"},
      {with("<1Node id='a'/>"), "bad.xml:4:2: a < must be followed by a tag name"},
      {with("<XNode id='a'><Name>caf\xE9</Name></XNode>"), "bad.xml:4:24: bytes that are not valid UTF-8"},
      {"<?xml version=\"1.0\"?>\r<xomArchive>\r<xomObjects>\r<XNode id='a' b='1' b='2'/></xomObjects></xomArchive>",
       "bad.xml:4:21: the attribute b is written twice"},  // lines end with CR alone
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE xomArchive [\n<!ENTITY a \"aaaaaaaaaa\">\n"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
       "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n]>\n"
       "<xomArchive><xomObjects><XNode id='a'><Name>&e;&e;&e;&e;</Name></XNode></xomObjects></xomArchive>\n",
       "bad.xml:9:45: undefined entity &e;; an archive may only use the five predefined entities"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE xomArchive [<!ENTITY secret SYSTEM \"file:///etc/passwd\">]>\n"
       "<xomArchive><xomObjects><XNode id='a'><Name>&secret;</Name></XNode></xomObjects></xomArchive>\n",
       "bad.xml:3:45: undefined entity &secret;; an archive may only use the five predefined entities"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    work_.Write("bad.xml", c.archive);
    work_.Write("bad.xom", "older output");
    ProcessResult r = Run({"bad.xml"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Xgame = WUM\n");  // the scheme's line; no warning, no "done"
    EXPECT_EQ(r.err.rfind(c.report, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(work_.Read("bad.xom"), "older output");
  }
}

TEST_F(XmlToXomRun, ErrorsEndTheRunWithTheirLineAndNoOutput) {
  // A scheme whose type nodes are broken in the ways the type table notices.
  work_.Write("broken.dat", R"(<xomSCHM><XContainer guid="{00000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
      <XGuid guid="{0-0-0-0-0}" Xver="1"/><XVer guid="{00000000-0000-0000-0000-000000000001}" Xver="1.0"/>
      <XKeys guid="{00000000-0000-0000-0000-000000000002}" Xver="1"><Keys Xtype="XKeyCollection">XKey</Keys></XKeys>
      <XLongNameOfThirtyOneCharacters01 guid="{00000000-0000-0000-0000-000000000003}" Xver="1"/>
    </XContainer></xomSCHM>)");
  // Each error line is followed by its place: in the archive, the element
  // (its "<"), the object and the field at hand; for a fault in the scheme,
  // the type node there.
  struct Case {
    std::string archive;
    std::string lines;
    const char* scheme = "XOMSCHM.dat";
  } cases[] = {
      {"<xomArchive><xomTypes/></xomArchive>", "Error: xomObjects not found in run.xml\n  at run.xml:1:1"},
      {"<xomArchive><xomObjects><XOther id='a'/></xomObjects></xomArchive>",
       "Warning: run.xml:1:25: <XOther id=\"a\">: XOther is not in the type list; the object is dropped\n"
       "Error: No object in xomObjects has a type of the type table\n  at run.xml:1:13"},
      {"<xomArchive><xomTypes><XNope/></xomTypes><xomObjects/></xomArchive>",
       "Error: XNope not found in scheme\n  at run.xml:1:23"},
      {"<xomArchive><xomObjects><XNode id='a'><Name/><Child/></XNode></xomObjects></xomArchive>",
       "Error: Property \"Count\" not found\n  at run.xml:1:25 in <XNode id=\"a\">, field Count"},
      {"<xomArchive><xomObjects><XNode id='a' Zver='x'/></xomObjects></xomArchive>",
       "Error: 'x' is not a valid integer value (attribute \"Zver\" of <XNode id=\"a\">)\n"
       "  at run.xml:1:25 in <XNode id=\"a\">"},
      {"<xomArchive><xomObjects><XPack id='p'><Data Xpack='2.0'>1 2</Data></XPack></xomObjects></xomArchive>",
       "Error: '2.0' is not a valid integer value (attribute \"Xpack\" of <Data>)\n"
       "  at run.xml:1:39 in <XPack id=\"p\">, field Data"},
      {"<xomArchive><xomObjects><XNode id='a'><Name/><Count>one</Count><Child/></XNode></xomObjects></xomArchive>",
       "Error: Try write XInt: one\n  at run.xml:1:46 in <XNode id=\"a\">, field Count"},
      // In an object encoded after the reference that reaches it: its own place, object and field.
      {"<xomArchive><xomObjects><XNode id='a'><Name/><Count>1</Count><Child href='b'/></XNode>"
       "<XNode id='b'><Name/><Count>two</Count><Child/></XNode></xomObjects></xomArchive>",
       "Error: Try write XInt: two\n  at run.xml:1:108 in <XNode id=\"b\">, field Count"},
      {"<xomArchive><xomObjects><XNode id='a'><Name/><Count>1</Count><Child href='b'/></XNode>"
       "<XNode id='b'><Name/><Child/></XNode></xomObjects></xomArchive>",
       "Error: Property \"Count\" not found\n  at run.xml:1:87 in <XNode id=\"b\">, field Count"},
      {"<xomArchive><xomObjects><XNode id='a' Xid='first'/></xomObjects></xomArchive>",
       "Error: 'first' is not a valid integer value (attribute \"Xid\" of <XNode id=\"a\">)\n"
       "  at run.xml:1:25 in <XNode id=\"a\">"},
      {"<xomArchive><xomObjects><XGuid id='g'/></xomObjects></xomArchive>",
       "Error: '{0-0-0-0-0}' is not a valid GUID value (attribute \"guid\" of <XGuid> in the scheme)\n"
       "  at broken.dat:2:7",
       "broken.dat"},
      {"<xomArchive><xomObjects><XVer id='v'/></xomObjects></xomArchive>",
       "Error: '1.0' is not a valid integer value (attribute \"Xver\" of <XVer> in the scheme)\n"
       "  at broken.dat:2:43",
       "broken.dat"},
      {"<xomArchive><xomObjects><XKeys id='k'><Keys Xpack='0'/></XKeys></xomObjects></xomArchive>",
       "Error: Not found Xpack for XKeyCollection\n  at run.xml:1:25 in <XKeys id=\"k\">, field Keys", "broken.dat"},
      // Agrees with the type entry in 31 characters, but the scheme has no such type.
      {"<xomArchive><xomTypes><XLongNameOfThirtyOneCharacters01/></xomTypes>"
       "<xomObjects><XLongNameOfThirtyOneCharacters0X id='l'/></xomObjects></xomArchive>",
       "Error: XLongNameOfThirtyOneCharacters0X not found in scheme\n"
       "  at run.xml:1:81 in <XLongNameOfThirtyOneCharacters0X id=\"l\">",
       "broken.dat"},
  };
  for (const Case& c : cases) {
    work_.Write("run.xml", c.archive);
    ProcessResult r = Run({"run.xml", "-schm", c.scheme});
    EXPECT_EQ(r.exit_code, 2) << c.archive;
    std::string game = c.scheme == std::string("XOMSCHM.dat") ? "Xgame = WUM\n" : "Xgame not found.\n";
    EXPECT_EQ(r.out, game + c.lines + "\n") << c.archive;
    EXPECT_FALSE(work_.Exists("run.xom")) << c.archive;
  }
}

}  // namespace
}  // namespace quarvel
