#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "util/TextPosition.h"
#include "xml/BackgroundXmlCheck.h"
#include "xml/XmlCheck.h"

namespace quarvel {
namespace {

// A reader that hands out the text at most `piece` bytes at a time, so that
// libxml2 reads many times and drops what it has parsed.
XmlTextReader SmallPieces(std::string_view text, size_t piece) {
  return [text, piece, at = size_t{0}](char* into, size_t capacity) mutable -> std::optional<size_t> {
    const size_t n = std::min({capacity, piece, text.size() - at});
    std::memcpy(into, text.data() + at, n);
    at += n;
    return n;
  };
}

struct FaultCase {
  const char* label;
  std::string text;
  std::string what;  // the whole message, or a part of it when `whole` is false
  size_t line, column;
  bool whole = true;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.label; }
};

class XmlCheckFault : public testing::TestWithParam<FaultCase> {};

// Each kind of fault: its wording and the place it points at (the start of
// the offending construct where there is one), from a reader alone and from
// a text in memory (piece 0), whose lines are counted only for the fault.
TEST_P(XmlCheckFault, NamesTheFaultAndItsPlace) {
  const FaultCase& c = GetParam();
  for (size_t piece : {size_t{1}, size_t{1} << 20, size_t{0}}) {
    SCOPED_TRACE(piece);
    const auto fault = piece ? CheckXml(SmallPieces(c.text, piece), XmlDocumentKind::Archive)
                             : CheckXml(std::string_view(c.text), XmlDocumentKind::Archive);
    ASSERT_TRUE(fault.has_value());
    if (c.whole)
      EXPECT_EQ(fault->what, c.what);
    else
      EXPECT_NE(fault->what.find(c.what), std::string::npos) << fault->what;
    const TextPosition at = PositionOf(c.text, fault->offset);
    EXPECT_EQ(at.line, c.line);
    EXPECT_EQ(at.column, c.column);
  }
}

const std::string kMustUseFive =
    "; an archive may only use the five predefined entities (&amp; &lt; &gt; &quot; &apos;) and character references";

INSTANTIATE_TEST_SUITE_P(
    Faults, XmlCheckFault,
    testing::Values(
        FaultCase{"HtmlEntity", "<a>x\n y&nbsp;z</a>", "undefined entity &nbsp;; use &#160; or the character itself", 2,
                  3},
        FaultCase{"EntityInAttribute", "<a v='1 &foo; 2'/>", "undefined entity &foo;" + kMustUseFive, 1, 9},
        FaultCase{"DuplicateAttribute", "<a Value='1'\n   Other='2' Value = \"3\"/>",
                  "the attribute Value is written twice", 2, 14},
        FaultCase{"ElementAfterRoot", "<xomArchive/>\n \n  <Object/>", "text after the end of the archive", 3, 3},
        FaultCase{"TextAfterRoot", "<xomArchive></xomArchive><!-- c --> x", "text after the end of the archive", 1, 37},
        FaultCase{"LessThanInAttribute", "<a v='x<y'/>", "a < in an attribute value; write &lt;", 1, 8},
        FaultCase{"BareAmpersand", "<a>salt & pepper</a>",
                  "a & that starts no entity or character reference; write &amp;", 1, 9},
        FaultCase{"AmpersandWithoutSemicolon", "<a v='R&D dept'/>",
                  "a & that starts no entity or character reference; write &amp;", 1, 8},
        FaultCase{"CdataEndInText", "<a>a long text ]]> here</a>", "]]> in text; write ]]&gt;", 1, 16},
        FaultCase{"ControlCharacter", "<a>ab\x01</a>", "the character U+0001 is not allowed in XML", 1, 6},
        // libxml2 alone would stop at a zero byte after the root and take
        // the text before it, dropping the rest.
        FaultCase{"ZeroByteAfterTheRoot", std::string("<a/>\n\0<b/>", 10), "the character U+0000 is not allowed in XML",
                  2, 1},
        FaultCase{"ZeroByteInText", std::string("<a>x\0y</a>", 10), "the character U+0000 is not allowed in XML", 1, 5},
        FaultCase{"NonCharacter", "<a v='\xEF\xBF\xBF'/>", "the character U+FFFF is not allowed in XML", 1, 7},
        FaultCase{"ZeroReference", "<a>\xC3\xA9&#0;</a>", "the character reference &#0; names no XML character", 1, 5},
        FaultCase{"ReferencePastUnicode", "<a v='&#x110000;'/>",
                  "the character reference &#x110000; names no XML character", 1, 7},
        FaultCase{"SecondDeclaration", "<?xml version=\"1.0\"?>\n<?xml version=\"1.0\"?><a/>",
                  "an XML declaration <?xml ...?> may stand only at the very start of the archive", 2, 1},
        FaultCase{"DeclarationNotFirst", " <?xml version=\"1.0\"?><a/>",
                  "an XML declaration <?xml ...?> may stand only at the very start of the archive", 1, 2},
        FaultCase{"UnknownVersion", "<?xml version='2.0'?>\n<a/>",
                  "the XML declaration names version 2.0; write version=\"1.0\"", 1, 20},
        FaultCase{"DoubleHyphenInComment", "<a><!-- one -- two --></a>", "-- inside a comment", 1, 13},
        FaultCase{"NotAName", "<a>\n<1a/></a>", "a < must be followed by a tag name", 2, 2, false},
        FaultCase{"InvalidUtf8", "<a>caf\xE9 au lait</a>",
                  "bytes that are not valid UTF-8; was the file saved in another encoding?", 1, 7},
        FaultCase{"TagMismatch", "<a>\n  <b>\n  </c>\n</a>",
                  "the end tag </c> does not match the start tag <b> of line 2", 3, 3},
        // Lines end in a lone CR: both the place and the line in the
        // message count them.
        FaultCase{"CarriageReturnLines", "<a>\r<b\r v='1'>\r</c></a>",
                  "the end tag </c> does not match the start tag <b> of line 2", 4, 1},
        FaultCase{"UnclosedRoot", "<a>\n<b/>", "the archive ends before the element <a> of line 1 is closed", 2, 5},
        FaultCase{"EmptyDocument", "  \n", "the archive is empty: it has no root element", 2, 1},
        FaultCase{"UnquotedValue", "<a v=1/>", "an attribute value must be in quotes", 1, 6, false},
        FaultCase{"AttributeWithoutValue", "<a v/>", "the attribute v has no value; write v=\"...\"", 1, 5},
        FaultCase{"BadDoctype", "<!DOCTYPE a [ <!ELEMENT a > ]><a/>",
                  "the DOCTYPE declaration is not written correctly here", 1, 27},
        FaultCase{"NotationWithoutIdentifier", "<!DOCTYPE a [\n  <!NOTATION png >\n]><a/>",
                  "the notation png has no identifier; write <!NOTATION png SYSTEM \"...\">", 2, 3},
        FaultCase{"ParameterEntity", "<!DOCTYPE a [\n %decls; ]><a/>", "parameter entity %decls; is not allowed", 2, 2,
                  false}),
    [](const testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.label); });

TEST(XmlCheck, SchemeFilesAreCalledSo) {
  auto fault = CheckXml("<Types/><Types/>", XmlDocumentKind::Scheme);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->what, "text after the end of the scheme file");
  fault = CheckXml("<Types v='&x;'/>", XmlDocumentKind::Scheme);
  ASSERT_TRUE(fault);
  EXPECT_NE(fault->what.find("a scheme file may only use"), std::string::npos) << fault->what;
}

TEST(XmlCheck, AcceptsWellFormedDocuments) {
  const char* documents[] = {
      // A DOCTYPE with an internal subset is read for form and skipped.
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n"
      "<!DOCTYPE xomArchive [\n"
      "  <!ELEMENT xomArchive (Object*)>\n"
      "  <!ATTLIST Object id ID #REQUIRED kind CDATA \"mesh\">\n"
      "  <!ENTITY author \"someone\">\n"
      "  <!NOTATION png SYSTEM \"image/png\">\n"
      "  <!NOTATION gif PUBLIC \"-//Example//NOTATION GIF//EN\">\n"
      "  <!-- a comment --> <?tool option?>\n"
      "]>\n"
      "<xomArchive/>",
      // Comments, processing instructions, CDATA and character references.
      "<!-- before --><?app data?><a><![CDATA[<not a tag> & ]]>&#233;&#xE9;&amp;&lt;&gt;&quot;&apos;</a><!-- after "
      "-->\n",
      // Namespaces are not looked at: undeclared prefixes and an empty one.
      "<x:a xmlns:x=\"\" y:b=\"1\"><y:c/></x:a>",
      // Non-ASCII names and text, CR LF line ends.
      "<\xC3\xA9l\xC3\xA9ment\r\n  v='\xE2\x82\xAC'>\xF0\x9F\x98\x80</\xC3\xA9l\xC3\xA9ment>\r\n",
  };
  for (const char* text : documents) {
    const auto fault = CheckXml(text, XmlDocumentKind::Archive);
    EXPECT_FALSE(fault) << text << "\n" << fault->what;
  }
}

// Entities are refused at the first reference, however they are declared:
// nothing is expanded and nothing external is read.
TEST(XmlCheck, RefusesDeclaredEntitiesWithoutExpandingOrFetching) {
  std::string laughs = "<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i <= 12; ++i)
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
      std::string refs;
      for (int j = 0; j < 10; ++j) refs += "&lol" + std::to_string(i - 1) + ";";
      return refs;
    }() + "\">\n";
  laughs += "]>\n<lolz>&lol12;</lolz>";
  const auto started = std::chrono::steady_clock::now();
  auto fault = CheckXml(laughs, XmlDocumentKind::Archive);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->what, "undefined entity &lol12;" + kMustUseFive);

  const std::string external = "<!DOCTYPE a [ <!ENTITY x SYSTEM \"file:///etc/passwd\"> ]><a>&x;</a>";
  fault = CheckXml(external, XmlDocumentKind::Archive);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->what, "undefined entity &x;" + kMustUseFive);
  EXPECT_EQ(fault->offset, external.find("&x;"));

  const std::string dtd = "<!DOCTYPE a SYSTEM \"http://example.invalid/x.dtd\"><a>&ent;</a>";
  fault = CheckXml(dtd, XmlDocumentKind::Archive);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->what, "undefined entity &ent;" + kMustUseFive);
  EXPECT_EQ(fault->offset, dtd.find("&ent;"));
}

// libxml2 drops what it has parsed from its buffer: the offset must still
// count from the start of the text. The mismatch's start tag lies far behind.
TEST(XmlCheck, OffsetsCountFromTheStartOfALargeTextReadInPieces) {
  std::string text = "<xomArchive>\n<Mesh>\n";
  while (text.size() < (size_t{1} << 20) + 1000)
    text += "  <V x=\"1.25\" y=\"-3.5\" z=\"0\">some text &amp; more</V>\r\n";
  text += "  <Bad a='1' a='2'/>\n</Mesh></xomArchive>";
  for (size_t piece : {size_t{7}, size_t{4096}, size_t{65536}}) {
    SCOPED_TRACE(piece);
    auto fault = CheckXml(SmallPieces(text, piece), XmlDocumentKind::Archive);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->what, "the attribute a is written twice");
    EXPECT_EQ(fault->offset, text.rfind("a='2'"));
  }
  std::string mismatch = text;
  mismatch.replace(mismatch.rfind("</Mesh>"), 7, "</Mess>");
  mismatch.replace(mismatch.rfind("a='2'"), 5, "b='2'");
  for (const auto& fault : {CheckXml(SmallPieces(mismatch, 4096), XmlDocumentKind::Archive),
                            CheckXml(mismatch, XmlDocumentKind::Archive)}) {
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->what, "the end tag </Mess> does not match the start tag <Mesh> of line 2");
    EXPECT_EQ(fault->offset, mismatch.rfind("</Mess>"));
  }
}

TEST(XmlCheck, AReadErrorIsAFault) {
  const std::string text = "<a>some text</a>";
  size_t calls = 0;
  const auto fault = CheckXml(
      [&](char* into, size_t capacity) -> std::optional<size_t> {
        if (calls++ > 0) return std::nullopt;
        std::memcpy(into, text.data(), 5);
        return 5;
      },
      XmlDocumentKind::Archive);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->what, "the archive could not be read to its end");
  EXPECT_EQ(fault->offset, 5u);
}

TEST(BackgroundXmlCheck, GivesTheSameVerdictAsCheckXml) {
  const std::string texts[] = {"<a><b/></a>", "<a>\n<b c='1' c='2'/></a>"};
  for (const std::string& text : texts) {
    const auto direct = CheckXml(text, XmlDocumentKind::Archive);
    BackgroundXmlCheck first(SmallPieces(text, 3), XmlDocumentKind::Archive);
    BackgroundXmlCheck second(SmallPieces(text, 5), XmlDocumentKind::Archive);  // two at once
    for (BackgroundXmlCheck* check : {&first, &second}) {
      const auto& result = check->Result();
      ASSERT_EQ(result.has_value(), direct.has_value());
      if (direct) {
        EXPECT_EQ(result->what, direct->what);
        EXPECT_EQ(result->offset, direct->offset);
      }
      EXPECT_EQ(&check->Result(), &result);
    }
  }
  // A reader that throws ends the check with a fault, not the program.
  BackgroundXmlCheck failing([](char*, size_t) -> std::optional<size_t> { throw std::runtime_error("gone"); },
                             XmlDocumentKind::Archive);
  EXPECT_TRUE(failing.Result().has_value());
}

TEST(BackgroundXmlCheck, BytesTakenFromMemoryMayBeRewritten) {
  // A text of many pieces: once the check has taken a part, that part is
  // overwritten with what would be a fault, and the verdict stays the one
  // on the text as it was. Waiting past the end returns once the check ends.
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "<v a='" + std::to_string(i) + "'>1.5 2.5</v>\n";
  for (const std::string& text : {"<r>\n" + body + "</r>", "<r>\n" + body + "<b c='1' c='2'/></r>"}) {
    const auto direct = CheckXml(text, XmlDocumentKind::Archive);
    std::string copy = text;
    BackgroundXmlCheck check(std::string_view(copy), XmlDocumentKind::Archive);
    const size_t half = copy.size() / 2;
    check.AwaitTaken(half);
    std::fill(copy.begin(), copy.begin() + static_cast<ptrdiff_t>(half), '&');
    check.AwaitTaken(copy.size() + 1);
    const auto& result = check.Result();
    ASSERT_EQ(result.has_value(), direct.has_value());
    if (direct) {
      EXPECT_EQ(result->what, direct->what);
      EXPECT_EQ(result->offset, direct->offset);
    }
  }
}

}  // namespace
}  // namespace quarvel
