// The outline of an archive: the object elements found by the light scan
// must be exactly the element children of the first "xomObjects", whatever
// markup stands around and inside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/ArchiveOutline.h"
#include "xml/XmlCheck.h"

namespace quarvel {
namespace {

std::vector<std::string> ObjectTexts(const std::string& text, const ArchiveOutline& outline) {
  std::vector<std::string> out;
  for (const ElementSpan& span : outline.object_elements) out.push_back(text.substr(span.begin, span.end - span.begin));
  return out;
}

// The well-formedness check outlines a text as it reads it.
ArchiveOutline CheckedOutline(const std::string& text) {
  OutlineBuilder builder;
  const auto fault = CheckXml(text, XmlDocumentKind::Archive, builder);
  EXPECT_FALSE(fault) << fault->what;
  return builder.Take(!fault);
}

void ExpectSameSpan(const std::optional<ElementSpan>& a, const std::optional<ElementSpan>& b) {
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) return;
  EXPECT_EQ(a->begin, b->begin);
  EXPECT_EQ(a->head_end, b->head_end);
  EXPECT_EQ(a->end, b->end);
}

TEST(ArchiveOutline, FindsTheObjectElementsAmongAnyMarkup) {
  struct Case {
    std::string text;
    std::vector<std::string> objects;
    bool types;
  } cases[] = {
      {"<a><xomObjects><X id='1'/><Y>t</Y></xomObjects></a>", {"<X id='1'/>", "<Y>t</Y>"}, false},
      // Markup that looks like tags, in every place a scan could be fooled.
      {"<?xml version='1.0'?><!DOCTYPE a [<!ENTITY e '<b>'><!-- ]> --><?p ]>?><!ATTLIST a x CDATA \"]>\">]>"
       "<a><xomTypes><X/></xomTypes><xomObjects><!-- <Z/> --><?pi <Z/>?>"
       "<X v='a>b' w=\"]]>&lt;/X>\"><![CDATA[</X><Z/>]]><X><X/></X></X>text > more<Y/></xomObjects></a>",
       {"<X v='a>b' w=\"]]>&lt;/X>\"><![CDATA[</X><Z/>]]><X><X/></X></X>", "<Y/>"},
       true},
      // Only the first "xomObjects" counts, and only the root's children.
      {"<a><b><xomObjects><N/></xomObjects></b><xomObjects><X/></xomObjects><xomObjects><Y/></xomObjects></a>",
       {"<X/>"},
       false},
      {"<a><xomObjects/><xomTypes/></a>", {}, true},
      {"<a\n>\r\n<xomObjects\t>\n<X\n/>\n</xomObjects\n>\n</a\n>", {"<X\n/>"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ArchiveOutline scanned = OutlineArchive(c.text);
    const ArchiveOutline checked = CheckedOutline(c.text);
    for (const ArchiveOutline* outline : {&scanned, &checked}) {
      EXPECT_TRUE(outline->complete);
      EXPECT_TRUE(outline->objects.has_value());
      EXPECT_EQ(outline->types.has_value(), c.types);
      EXPECT_EQ(ObjectTexts(c.text, *outline), c.objects);
    }
    // Every span alike, the start tags' ends too.
    ExpectSameSpan(scanned.root, checked.root);
    ExpectSameSpan(scanned.types, checked.types);
    ExpectSameSpan(scanned.objects, checked.objects);
    ASSERT_EQ(scanned.object_elements.size(), checked.object_elements.size());
    for (size_t k = 0; k < scanned.object_elements.size(); ++k)
      ExpectSameSpan(scanned.object_elements[k], checked.object_elements[k]);
  }
}

TEST(ArchiveOutline, NamesInsideTheObjects) {
  const std::string text = "<a><xomObjects><X id='1' b = \"2\"><Y c='>'/><!-- <Q/> --></X></xomObjects></a>";
  const ArchiveOutline outline = OutlineArchive(text);
  ASSERT_TRUE(outline.objects);
  std::vector<std::string> names;
  ForEachName(text, *outline.objects, [&](std::string_view name) { names.emplace_back(name); });
  EXPECT_EQ(names, (std::vector<std::string>{"xomObjects", "X", "id", "b", "Y", "c"}));
}

// Text that ends anywhere inside is no complete outline, and the scan stays
// within it.
TEST(ArchiveOutline, CutTextsAreIncomplete) {
  const std::string text =
      "<!DOCTYPE a [<!ENTITY e 'x'>]><a><xomObjects><X v='1'><![CDATA[c]]><!--c--><?p?></X></xomObjects></a>";
  for (size_t size = 0; size < text.size(); ++size) {
    const ArchiveOutline outline = OutlineArchive(std::string_view(text).substr(0, size));
    EXPECT_FALSE(outline.complete) << size;
  }
  EXPECT_TRUE(OutlineArchive(text).complete);
}

}  // namespace
}  // namespace quarvel
