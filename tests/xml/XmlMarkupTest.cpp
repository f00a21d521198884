// The light scan of XML markup.
#include <gtest/gtest.h>

#include <string>

#include "xml/XmlMarkup.h"

namespace quarvel {
namespace {

// pugixml misreads some valid DOCTYPEs; blanking keeps every offset.
TEST(XmlMarkup, BlanksTheDoctypeOnly) {
  std::string text = "<?xml version='1.0'?><!-- <!DOCTYPE -->\n<!DOCTYPE a-->[\n<!ATTLIST a k CDATA \"x>\">]>\n<a/>";
  const std::string before = text;
  BlankDoctype(text);
  // libxml2 reads the subset that follows "<!DOCTYPE a-->" at once.
  EXPECT_EQ(text, "<?xml version='1.0'?><!-- <!DOCTYPE -->\n" + std::string(15, ' ') + "\n" + std::string(27, ' ') +
                      "\n<a/>");
  ASSERT_EQ(text.size(), before.size());
  std::string none = "<a><!DOCTYPE-like/></a>";
  BlankDoctype(none);
  EXPECT_EQ(none, "<a><!DOCTYPE-like/></a>");
}

}  // namespace
}  // namespace quarvel
