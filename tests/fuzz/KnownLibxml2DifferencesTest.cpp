// The known differences between Quarvel's reading of XML and libxml2's, one
// test each: the difference on a small text (so a libxml2 that reads it
// otherwise shows here), and what the fuzz target lets through for it and
// what not.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "KnownLibxml2Differences.h"
#include "util/Errors.h"
#include "xml/XmlCheck.h"
#include "xml/XmlText.h"

namespace quarvel::fuzz {
namespace {

constexpr int kRaw = XML_PARSE_HUGE | XML_PARSE_NONET;

const uint8_t* Data(std::string_view bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// Quarvel's verdict on the bytes: the fault, or nothing when it accepts.
// The encoding's refusal is a fault at byte 0.
std::optional<XmlFault> QuarvelFault(std::string_view bytes) {
  std::string text;
  try {
    text = XmlTextAsUtf8("test.xml", Data(bytes), bytes.size());
  } catch (const IoError& e) {
    return XmlFault{0, e.what()};
  }
  return CheckXml(text, XmlDocumentKind::Archive);
}

// libxml2's verdict on the raw bytes, with what it reported.
bool LibxmlAccepts(std::string_view bytes, LibxmlErrors& errors, const char* encoding = nullptr, int options = kRaw) {
  xmlDocPtr doc = LibxmlRead(bytes, encoding, options, errors);
  xmlFreeDoc(doc);
  return doc != nullptr;
}
bool LibxmlAccepts(std::string_view bytes) {
  LibxmlErrors errors;
  return LibxmlAccepts(bytes, errors);
}

std::string Utf16Le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST(KnownLibxml2Differences, DeclaredEntitiesAreExpandedByLibxml2Only) {
  const std::string text = "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>";
  EXPECT_TRUE(LibxmlAccepts(text));
  const std::optional<XmlFault> fault = QuarvelFault(text);
  ASSERT_TRUE(fault);
  EXPECT_TRUE(IsDeclaredEntityRefusal(*fault, text));
  // A refusal elsewhere, or of a predefined entity's form, is no such difference.
  EXPECT_FALSE(IsDeclaredEntityRefusal({fault->offset, "the tag is not closed with > here"}, text));
  EXPECT_FALSE(IsDeclaredEntityRefusal(*fault, "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&amp;</a>"));
}

TEST(KnownLibxml2Differences, ZeroByteEndsTheTextForLibxml2) {
  const std::string text("<a/>\0<b/>", 9);
  EXPECT_TRUE(LibxmlAccepts(text));
  const std::optional<XmlFault> fault = QuarvelFault(text);
  ASSERT_TRUE(fault);
  EXPECT_TRUE(IsZeroByteLibxml2Ends(*fault, text));
  EXPECT_FALSE(IsZeroByteLibxml2Ends(*QuarvelFault("<a/><b/>"), "<a/><b/>"));
}

TEST(KnownLibxml2Differences, RepeatedNameHiddenByNamespaces) {
  const std::string text = "<a xmlns:p=\"u\" xmlns:p=\"\"/>";
  EXPECT_TRUE(LibxmlAccepts(text));
  EXPECT_TRUE(QuarvelFault(text));
  EXPECT_TRUE(DuplicateHiddenByNamespaces(text));
  EXPECT_FALSE(DuplicateHiddenByNamespaces("<a xmlns:p=\"u\" xmlns:q=\"\"/>"));
}

TEST(KnownLibxml2Differences, NamesThatOnlyTheNamespaceReadingRefuses) {
  const std::string text = "<p:a:1/>";  // "p:a:" is not read as a QName
  LibxmlErrors errors;
  EXPECT_FALSE(LibxmlAccepts(text, errors));
  EXPECT_TRUE(errors.namespace_error);
  EXPECT_FALSE(QuarvelFault(text));
  EXPECT_TRUE(RefusedForNamespacesOnly(text));
  EXPECT_FALSE(RefusedForNamespacesOnly("<p:a:1></p:a>"));
}

TEST(KnownLibxml2Differences, BlankBeforeStandaloneWantedOnlyWhileSwitchingEncodings) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"latin1\"standalone=\"yes\"?><a/>";
  LibxmlErrors errors;
  EXPECT_FALSE(LibxmlAccepts(text, errors));
  EXPECT_FALSE(QuarvelFault(text));
  EXPECT_TRUE(BlankBeforeStandaloneOnly(errors.first_code, text));
  // Without standalone after it, a missing blank is no such difference.
  const std::string no_standalone = "<?xml version=\"1.0\"encoding=\"latin1\"?><a/>";
  LibxmlErrors other;
  EXPECT_FALSE(LibxmlAccepts(no_standalone, other));
  EXPECT_FALSE(BlankBeforeStandaloneOnly(other.first_code, no_standalone));
}

TEST(KnownLibxml2Differences, PartOfACodeUnitAtTheEnd) {
  const std::string text = Utf16Le("<a/>") + "x";
  EXPECT_TRUE(LibxmlAccepts(text));
  EXPECT_TRUE(QuarvelFault(text));
  EXPECT_TRUE(DanglingCodeUnitOnly(Data(text), text.size()));
  const std::string whole = Utf16Le("<a/>");
  EXPECT_FALSE(DanglingCodeUnitOnly(Data(whole), whole.size()));
}

TEST(KnownLibxml2Differences, InvalidCodeUnitsAfterTheRoot) {
  const std::string text = Utf16Le("<a/>") + std::string("\x00\xD8", 2);  // a lone high surrogate
  EXPECT_TRUE(LibxmlAccepts(text));
  EXPECT_TRUE(QuarvelFault(text));
  EXPECT_TRUE(InvalidUnitsLibxml2Skips(Data(text), text.size()));
  // Before the root's end, libxml2 refuses as well: no difference to let through.
  const std::string early = Utf16Le("<a>") + std::string("\x00\xD8", 2) + Utf16Le("</a>").substr(2);
  EXPECT_FALSE(InvalidUnitsLibxml2Skips(Data(early), early.size()));
}

TEST(KnownLibxml2Differences, EncodingNamesIcuReadsLoosely) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"IS-O8859-1\"?><a/>";
  EXPECT_TRUE(LibxmlAccepts(text));
  EXPECT_TRUE(QuarvelFault(text));
  EXPECT_EQ(DeclaredEncodingName(text), "IS-O8859-1");
  EXPECT_TRUE(IconvKnowsLoosely("IS-O8859-1"));
  EXPECT_FALSE(IconvKnowsLoosely("ISO88591"));  // nothing to take out
  EXPECT_FALSE(IconvKnowsLoosely("NO-SUCH-8"));
}

TEST(KnownLibxml2Differences, EncodingFromTheMarkOverTheDeclaration) {
  // A mark says UTF-8; the declaration says ISO-8859-1, which libxml2 heeds.
  const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>";
  EXPECT_FALSE(QuarvelFault(text));
  const std::string utf8 = XmlTextAsUtf8("test.xml", Data(text), text.size());
  EXPECT_NE(KnownEncodingDifference(Data(text), text.size(), utf8), nullptr);
  // Without a mark the declaration decides for both.
  const std::string plain = text.substr(3);
  EXPECT_EQ(KnownEncodingDifference(Data(plain), plain.size(), plain), nullptr);
}

TEST(KnownLibxml2Differences, AttlistDeclarationsShapeLibxml2sTree) {
  const std::string text =
      "<!DOCTYPE a [<!ATTLIST a b NMTOKENS #IMPLIED c CDATA #IMPLIED xmlns:p CDATA \"u\">]><a b=\" x  y \" c=\" z \"/>";
  EXPECT_FALSE(QuarvelFault(text));
  LibxmlErrors errors;
  xmlDocPtr doc = LibxmlRead(text, nullptr, kRaw, errors);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(NormalisedByAttlist(doc, "a", "b", " x  y ", "x y"));
  EXPECT_FALSE(NormalisedByAttlist(doc, "a", "c", " z ", "z"));  // CDATA keeps its blanks
  EXPECT_TRUE(DefaultedByAttlist(doc, "a", "xmlns:p"));
  EXPECT_FALSE(DefaultedByAttlist(doc, "a", "b"));
  ASSERT_NE(xmlDocGetRootElement(doc)->nsDef, nullptr);  // libxml2 added the declaration
  xmlFreeDoc(doc);
}

TEST(KnownLibxml2Differences, NamespaceDeclarationsLibxml2Drops) {
  LibxmlErrors errors;
  xmlDocPtr doc = LibxmlRead("<a xmlns:p=\"\"/>", nullptr, kRaw, errors);
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(errors.namespace_error);
  EXPECT_EQ(xmlDocGetRootElement(doc)->nsDef, nullptr);
  xmlFreeDoc(doc);
  EXPECT_TRUE(DroppedByNamespaces({"xmlns:p", ""}));
  EXPECT_TRUE(DroppedByNamespaces({"xmlns:xml", "urn:x"}));
  EXPECT_TRUE(DroppedByNamespaces({"xmlns", "http://www.w3.org/2000/xmlns/"}));
  EXPECT_FALSE(DroppedByNamespaces({"xmlns", ""}));
  EXPECT_FALSE(DroppedByNamespaces({"xmlns:p", "urn:p"}));
  EXPECT_TRUE(IsNamespaceDeclaration("xmlns:p"));
  EXPECT_TRUE(IsNamespaceDeclaration("xmlns:\xC3\xA9"));
  EXPECT_FALSE(IsNamespaceDeclaration("xmlns:1"));
  EXPECT_FALSE(IsNamespaceDeclaration("xmlnsp"));
}

}  // namespace
}  // namespace quarvel::fuzz
