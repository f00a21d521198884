/*
 * Drives XmlWriter through nested Open, Attribute, Text and Close calls that append to a string,
 * then checks the result in two ways. Layout, line ends and splicing are compared byte for byte;
 * text and attribute values are read back with pugixml and compared with what went in. Attributes
 * are set straight after the Open they belong to, before text or children, and every Open has its
 * Close.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "xml/XmlWriter.h"

namespace quarvel {
namespace {

TEST(XmlWriter, WritesTheArchiveLayout) {
  std::string out;
  XmlWriter w(out);
  w.Declaration();
  w.Open("xomArchive");
  w.Open("xomTypes");
  w.Attribute("Xver", int64_t{1});
  // The flag true lets an element without content end as <XGroup/>. Without it, as for Empty and
  // the second XNode, the start and end tags are both written, on one line.
  w.Open("XGroup", true);
  w.Close();
  w.Close();
  w.Open("xomObjects");
  w.Open("XNode");
  w.Attribute("id", "id-0");
  w.Open("Name");
  w.Text("a<b");
  w.Close();
  w.Open("Empty");
  w.Close();
  w.Open("Ref", true);
  w.Attribute("href", "id-1");
  w.Close();
  w.Close();
  w.Open("XNode");
  w.Close();
  w.Close();
  w.Close();
  EXPECT_EQ(out,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<xomArchive>\n"
            "  <xomTypes Xver=\"1\">\n"
            "    <XGroup/>\n"
            "  </xomTypes>\n"
            "  <xomObjects>\n"
            "    <XNode id=\"id-0\">\n"
            "      <Name>a&lt;b</Name>\n"
            "      <Empty></Empty>\n"
            "      <Ref href=\"id-1\"/>\n"
            "    </XNode>\n"
            "    <XNode></XNode>\n"
            "  </xomObjects>\n"
            "</xomArchive>\n");
}

TEST(XmlWriter, CrLfLineEndsAndFragmentsAtABaseDepth) {
  std::string fragment;
  // Base depth 1 indents the fragment by two spaces, the place A has as a child of root.
  XmlWriter f(fragment, XmlWriter::LineEnd::CRLF, 1);
  f.Open("A", true);
  f.Close();
  std::string out;
  XmlWriter w(out, XmlWriter::LineEnd::CRLF);
  w.Open("root");
  w.Splice(fragment);
  w.Close();
  EXPECT_EQ(out, "<root>\r\n  <A/>\r\n</root>\r\n");
}

// An element with a text and child elements (a clip item in text form):
// nothing may come between the text and the first child, or a reader takes
// it as part of the text.
TEST(XmlWriter, TextFollowedByChildrenKeepsItsText) {
  for (const std::string& text : {std::string("a b"), std::string("  "), std::string()}) {
    std::string out;
    XmlWriter w(out);
    w.Open("r");
    w.Open("item");
    w.Text(text);
    w.Open("c");
    w.Text("1");
    w.Close();
    w.Open("d", true);
    w.Close();
    w.Close();
    w.Close();
    pugi::xml_document doc;
    // With parse_default pugixml drops a text of nothing but raw white space, so the sample of two
    // spaces survives only if the writer escapes it.
    ASSERT_TRUE(doc.load_string(out.c_str(), pugi::parse_default)) << out;
    pugi::xml_node item = doc.child("r").child("item");
    EXPECT_EQ(std::string(item.text().get()), text) << out;
    EXPECT_EQ(std::string(item.child("c").text().get()), "1") << out;
    EXPECT_TRUE(item.child("d")) << out;
  }
}

// Whatever a string holds, a conforming reader gives it back unchanged, in
// element text and in attribute values.
TEST(XmlWriter, EscapesSoThatAReaderGetsEveryCharacterBack) {
  // A parser turns a raw CR LF into a single LF, and a raw tab or line end in an attribute into a
  // space. Those samples therefore come back unchanged only when written as character references.
  const std::string samples[] = {"plain",       "a & b < c > d ' e \" f", "line\r\nbreak\rcr", "tab\tand\nlf",
                                 " ",           "\t",                      "\r\n",               "  lead and trail  ",
                                 "caf\xC3\xA9", ""};
  for (const std::string& s : samples) {
    std::string out;
    XmlWriter w(out);
    w.Open("r");
    w.Attribute("v", s);
    w.Open("t");
    w.Text(s);
    w.Close();
    w.Close();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str(), pugi::parse_default)) << out;
    EXPECT_EQ(doc.child("r").attribute("v").value(), s) << out;
    EXPECT_EQ(std::string(doc.child("r").child("t").text().get()), s) << out;
  }
}

}  // namespace
}  // namespace quarvel
