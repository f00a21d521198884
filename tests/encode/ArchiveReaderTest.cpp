// Reading archives: what the parser keeps of texts and attribute values, and
// the encoding it decodes them with.
#include <gtest/gtest.h>

#include <string>

#include "encode/ArchiveReader.h"
#include "util/Errors.h"

namespace quarvel {
namespace {

void Parse(const std::string& text, Archive& archive) {
  ParseArchive("t.xml", reinterpret_cast<const uint8_t*>(text.data()), text.size(), archive);
}

TEST(ArchiveReader, ReadsValuesAsXmlDefinesThem) {
  Archive a;
  Parse("<xomArchive><xomObjects><r a=\"x\ty&#10;z \" b='q&amp;'>\r\n  <e> v\r\n w </e>\n  <f>\r\n</f></r>"
        "</xomObjects></xomArchive>",
        a);
  ASSERT_EQ(a.Outline().object_elements.size(), 1u);
  pugi::xml_node r = a.OpenObject(0);
  EXPECT_STREQ(r.attribute("a").value(), "x y\nz ");  // a literal tab is a space, a reference stays
  EXPECT_STREQ(r.attribute("b").value(), "q&");
  EXPECT_STREQ(r.child("e").text().get(), " v\n w ");  // not trimmed, line ends normalised
  EXPECT_EQ(r.child("f").first_child().type(), pugi::node_null);  // white space only: dropped
  EXPECT_EQ(r.first_child(), r.child("e"));
}

TEST(ArchiveReader, EncodingFromMarkShapeOrDeclaration) {
  struct Case {
    std::string bytes;
    const char* encoding;
    size_t bom;
  } cases[] = {
      {"\xEF\xBB\xBF<r/>", "UTF-8", 3},
      {std::string("\xFF\xFE<\0", 4), "UTF-16LE", 2},
      {std::string("\xFE\xFF\0<", 4), "UTF-16BE", 2},
      {std::string("<\0?\0x\0", 6), "UTF-16LE", 0},
      {std::string("\0<\0?\0x", 6), "UTF-16BE", 0},
      {"<?xml version=\"1.0\" encoding = 'ISO-8859-1' ?><r/>", "ISO-8859-1", 0},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", "UTF-16", 0},  // converting refuses it
      {"<?xml-stylesheet encoding='ISO-8859-1'?><r/>", "UTF-8", 0},  // no declaration
      {"<?xml version=\"1.0\"?><r/>", "UTF-8", 0},
      {"<r/>", "UTF-8", 0},
      {"", "UTF-8", 0},
  };
  for (const Case& c : cases) {
    size_t bom = 99;
    EXPECT_EQ(DetectXmlEncoding(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), bom),
              c.encoding);
    EXPECT_EQ(bom, c.bom);
  }
}

TEST(ArchiveReader, FaultsNameLineAndColumnOfTheText) {
  Archive a;
  try {
    // Line 3, column 9 counts characters: "é" is one.
    Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r a='\xE9'>\n\t<e \xE9=1/>\n</r>", a);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("t.xml:3:", 0), 0u) << e.what();
  }
  EXPECT_THROW(Parse("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><r/>", a), IoError);
  try {
    Parse("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", a);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("t.xml:1:1: the XML declaration names UTF-16, but the file is written in 8-bit", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace quarvel
