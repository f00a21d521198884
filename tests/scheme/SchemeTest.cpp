/*
 * Builds a Scheme from one embedded XML text and checks what it answers about types and fields.
 * The fixture parses the text anew for each test, and its two helpers look up a type and then walk
 * its field list. The tests cover name lookup, the order of inherited fields, type flags,
 * shortened names, field kinds and version gates. The gate test also fills the type table of a
 * TXom, because whether a field applies depends on the versions recorded there. Expected values
 * follow the embedded text closely, so a change to an element there usually needs a change in a
 * test.
 */
#include "scheme/Scheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xom/Xom.h"

namespace quarvel {
namespace {

// C inside "XContainer", B inside C, A inside B; descriptors at both depths;
// a duplicate definition of A later in the document; a type name longer
// than the 31 characters a type table holds.
constexpr const char* kScheme = R"(<?xml version="1.0"?>
<xomSCHM Xgame="WUM">
  <XContainer guid="{00000000-0000-0000-0000-000000000000}">
    <Shared>XUInt</Shared>
    <C guid="{00000000-0000-0000-0000-00000000000C}" Xver="1">
      <CField>XInt</CField>
      <B guid="{00000000-0000-0000-0000-00000000000B}" Xver="1">
        <BField>XFloat</BField>
        <A guid="{00000000-0000-0000-0000-00000000000A}" Xver="2">
          <AField>XString</AField>
          <Later Xver="3">XInt</Later>
          <NotTwo Nver="2">XInt</NotTwo>
          <Garbled Xver="x">XInt</Garbled>
        </A>
        <BField2>XBool</BField2>
        <ADesc guid="{00000000-0000-0000-0000-0000000000AD}" Xtype="XDesc">
          <ADescField>XInt8</ADescField>
        </ADesc>
      </B>
    </C>
    <TopDesc guid="{00000000-0000-0000-0000-000000000001}" Xtype="XDesc">
      <TopField>XInt16</TopField>
    </TopDesc>
    <XResourceDetails guid="{00000000-0000-0000-0000-000000000002}">
      <XFloatResourceDetails guid="{00000000-0000-0000-0000-000000000003}" Xver="1">
        <Value>XFloat</Value>
      </XFloatResourceDetails>
    </XResourceDetails>
    <AVeryLongTypeNameThatGoesOnAndOnBeyondThirtyOne guid="{00000000-0000-0000-0000-000000000004}" Xver="1"/>
    <A guid="{00000000-0000-0000-0000-0000000000FF}" Xver="9">
      <Duplicate>XInt</Duplicate>
    </A>
    <Kinds guid="{00000000-0000-0000-0000-000000000005}" Xver="1">
      <Plain>XVector3f</Plain>
      <Attrs X="XFloat" Xtype="XNone" href="" Junk="true" Y="XInt"/>
      <Coll Xtype="XCollection">XInt</Coll>
      <Packed Xtype="XCollection" Xpack="true">XFloat</Packed>
      <Map Xtype="XMapCollection" href=""/>
      <Clip Xtype="XClipCollection" Name="XString">
        <Sub>XFloat</Sub>
        <Nested guid="{00000000-0000-0000-0000-000000000006}"/>
      </Clip>
      <Channel Xtype="XChannelCollection"><Sub2>XInt</Sub2></Channel>
      <Keys Xtype="XKeyCollection" Xpack="true">XKey</Keys>
      <KeysUnpacked Xtype="XKeyCollection">XKey</KeysUnpacked>
      <NotAValue>XImage</NotAValue>
    </Kinds>
  </XContainer>
</xomSCHM>)";

// Holds the parsed document and the Scheme made from it. Field and type pointers handed out by the
// helpers come from scheme_, so they should not be kept beyond the test that asked for them.
class SchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use a
    // null scheme_.
    ASSERT_TRUE(doc_.load_string(kScheme));
    scheme_ = std::make_unique<Scheme>(doc_.document_element());
  }

  std::vector<std::string> FieldNames(std::string_view type) {
    const SchemeType* t = scheme_->FindSchemeType(type);
    // EXPECT rather than ASSERT, since the fatal form needs a function returning void. The walk
    // below therefore has its own null check, and an unknown type gives an empty list plus a
    // recorded failure.
    EXPECT_NE(t, nullptr) << type;
    std::vector<std::string> names;
    if (t)
      for (const Field* f : t->fields) names.push_back(f->name);
    return names;
  }

  // Finds a field by its exact name, inherited fields included, since the type's list holds those
  // too. An unknown type or field gives null without a failure, so callers that dereference the
  // result should assert on it first.
  const Field* FieldOf(std::string_view type, std::string_view field) {
    const SchemeType* t = scheme_->FindSchemeType(type);
    if (!t) return nullptr;
    for (const Field* f : t->fields)
      if (f->name == field) return f;
    return nullptr;
  }

  // Declared before scheme_ and so destroyed after it: the Scheme is built from a pugixml node,
  // which is only a handle into this document.
  pugi::xml_document doc_;
  std::unique_ptr<Scheme> scheme_;
};

using Names = std::vector<std::string>;

// The name that comes back is spelled as in the scheme, whatever the letter case of the query: "a"
// finds the type named "A".
TEST_F(SchemeTest, FindsTypesIgnoringCaseFirstDefinitionWins) {
  const SchemeType* a = scheme_->FindSchemeType("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "A");
  EXPECT_EQ(a->xver, 2);  // the first A, not the later one with Xver 9
  EXPECT_TRUE(a->has_xver);
  // Compares pointers, not contents: a query in another letter case has to reach the same object.
  EXPECT_EQ(scheme_->FindSchemeType("A"), a);  // built once, cached
  EXPECT_EQ(scheme_->FindSchemeType("xfloatresourcedetails")->name, "XFloatResourceDetails");
  EXPECT_EQ(scheme_->FindSchemeType("Missing"), nullptr);
  EXPECT_EQ(scheme_->FindSchemeType(""), nullptr);
  EXPECT_EQ(scheme_->FindSchemeType("xomSCHM"), nullptr);  // the root is not below itself
  EXPECT_EQ(scheme_->GameName(), "WUM");
}

TEST_F(SchemeTest, FieldOrderOwnThenEnclosingUpToXContainer) {
  // A's own four fields come first, then B's, then C's. BField2 is listed with B's fields although
  // it stands after A in the text, and Shared is absent because the walk outward stops before
  // XContainer. Later, NotTwo and Garbled are listed whatever their version gates say;
  // FieldApplies judges those separately.
  EXPECT_EQ(FieldNames("A"), (Names{"AField", "Later", "NotTwo", "Garbled", "BField", "BField2", "CField"}));
  EXPECT_EQ(FieldNames("B"), (Names{"BField", "BField2", "CField"}));
  EXPECT_EQ(FieldNames("C"), (Names{"CField"}));
  // A descriptor reads the enclosing fields first, nearest first.
  EXPECT_EQ(FieldNames("ADesc"), (Names{"BField", "BField2", "CField", "ADescField"}));
  // Directly inside "XContainer": the container element's own fields first.
  EXPECT_EQ(FieldNames("TopDesc"), (Names{"Shared", "TopField"}));
  // Inherited fields are the same objects for every type that inherits them.
  EXPECT_EQ(FieldOf("A", "CField"), FieldOf("C", "CField"));
}

TEST_F(SchemeTest, TypeFlags) {
  // The flag follows from nesting: this type stands inside the XResourceDetails element, while A
  // does not.
  EXPECT_TRUE(scheme_->FindSchemeType("XFloatResourceDetails")->in_resource_details);
  EXPECT_FALSE(scheme_->FindSchemeType("A")->in_resource_details);
  EXPECT_TRUE(scheme_->FindSchemeType("ADesc")->is_xdesc);
  // ADesc has no Xver attribute, which is told apart from having a version through has_xver.
  EXPECT_FALSE(scheme_->FindSchemeType("ADesc")->has_xver);
}

TEST_F(SchemeTest, ResolveTypeNameUsesThirtyOneCharactersAndCase) {
  const std::string long_name = "AVeryLongTypeNameThatGoesOnAndOnBeyondThirtyOne";
  // The name has 47 characters, and its first 31, ending in "AndO", lead back to the whole name. A
  // prefix of 20 is not completed: a name that matches nothing comes back unchanged instead of
  // empty.
  EXPECT_EQ(scheme_->ResolveTypeName(long_name.substr(0, 31)), long_name);
  EXPECT_EQ(scheme_->ResolveTypeName(long_name.substr(0, 20)), long_name.substr(0, 20));
  EXPECT_EQ(scheme_->ResolveTypeName("C"), "C");
  EXPECT_EQ(scheme_->ResolveTypeName("c"), "c");  // case matters here
  EXPECT_EQ(scheme_->ResolveTypeName("CField"), "CField");  // a field node is no type node
}

TEST_F(SchemeTest, FieldKindsAndForms) {
  struct Case {
    const char* name;
    FieldKind kind;
  };
  // Xtype chooses the kind and Xpack refines it. For XCollection the packed form has the special
  // name, PackedCollection, whereas for XKeyCollection it is the form without Xpack that does,
  // KeyCollectionUnpacked.
  const Case cases[] = {
      {"Plain", FieldKind::Plain},
      {"Attrs", FieldKind::Single},
      {"Coll", FieldKind::Collection},
      {"Packed", FieldKind::PackedCollection},
      {"Map", FieldKind::MapCollection},
      {"Clip", FieldKind::ClipCollection},
      {"Channel", FieldKind::ChannelCollection},
      {"Keys", FieldKind::KeyCollection},
      {"KeysUnpacked", FieldKind::KeyCollectionUnpacked},
  };
  for (const Case& c : cases) {
    const Field* f = FieldOf("Kinds", c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->kind, c.kind) << c.name;
  }

  const Field* plain = FieldOf("Kinds", "Plain");
  EXPECT_TRUE(plain->has_text);
  EXPECT_EQ(plain->text_type, ValueType::XVector3f);
  EXPECT_EQ(plain->name_lower, "plain");

  const Field* attrs = FieldOf("Kinds", "Attrs");
  ASSERT_EQ(attrs->attributes.size(), 3u);  // X, href, Y: control attributes and "Junk" are not values
  EXPECT_EQ(attrs->attributes[0].name, "X");
  EXPECT_EQ(attrs->attributes[0].type, ValueType::XFloat);
  EXPECT_TRUE(attrs->attributes[1].is_href);
  EXPECT_EQ(attrs->attributes[2].type, ValueType::XInt);
  EXPECT_EQ(attrs->xtype, "XNone");

  const Field* clip = FieldOf("Kinds", "Clip");
  // Sub names a value type in its text and becomes a child; Nested carries a guid and does not.
  ASSERT_EQ(clip->children.size(), 1u);  // the type node inside is no sub-field
  EXPECT_EQ(clip->children[0].name, "Sub");
  ASSERT_EQ(clip->attributes.size(), 1u);
  EXPECT_EQ(clip->attributes[0].type, ValueType::XString);

  const Field* not_a_value = FieldOf("Kinds", "NotAValue");
  // XImage is no value type, yet the text is still noted. Code that sees has_text must therefore
  // be ready for a text_type of None.
  EXPECT_TRUE(not_a_value->has_text);
  EXPECT_EQ(not_a_value->text_type, ValueType::None);
}

TEST_F(SchemeTest, VersionGates) {
  const Field* later = FieldOf("A", "Later");    // Xver 3
  const Field* not_two = FieldOf("A", "NotTwo");  // Nver 2
  const Field* garbled = FieldOf("A", "Garbled"); // Xver not an integer: 0
  const Field* plain = FieldOf("A", "AField");
  // One check covers all four pointers before any of them is dereferenced.
  ASSERT_TRUE(later && not_two && garbled && plain);
  EXPECT_EQ(later->declaring_type, "A");

  struct Case {
    uint32_t version;
    bool later, not_two;
  };
  // Xver is a lower bound and Nver an exclusion. With Xver 3, Later is out at versions 1 and 2 and
  // in from 3 on; with Nver 2, NotTwo is out at version 2 alone.
  for (Case c : {Case{1, false, true}, Case{2, false, false}, Case{3, true, true}, Case{4, true, true}}) {
    TXom doc;
    // An unrelated type goes in first, so the gate has to find its entry by the declaring type's
    // name. Taking the first entry would give version 1 and wrongly drop Later when A is at 3.
    doc.AddType(XomTypeEntry::Make("Other", 1, {}));
    doc.AddType(XomTypeEntry::Make("A", c.version, {}));
    EXPECT_EQ(FieldApplies(*later, doc), c.later) << c.version;
    EXPECT_EQ(FieldApplies(*not_two, doc), c.not_two) << c.version;
    EXPECT_TRUE(FieldApplies(*garbled, doc));
    EXPECT_TRUE(FieldApplies(*plain, doc));
  }
  // The declaring type missing from the type table: every field applies.
  TXom empty;
  // A missing type does not count as version 0, which would fail the bound of 3.
  EXPECT_TRUE(FieldApplies(*later, empty));
  EXPECT_TRUE(FieldApplies(*not_two, empty));
}

TEST(ValueTypeNames, TheTwentyOneNamesExactly) {
  const char* names[] = {"XInt",      "XUInt",     "XInt8",     "XUInt8",   "XInt16",    "XUInt16",   "XString",
                         "XFloat",    "XBool",     "XEnum",     "XColor4ub", "XVector2f", "XVector3f", "XVector4f",
                         "XUIntHex",  "XGUID",     "XMatrix34", "XMatrix",  "XBoundBox", "XBase64Byte", "XKey"};
  for (const char* name : names) {
    // Goes from name to value and back, so a type that maps to the wrong name fails as well as an
    // unknown one.
    ValueType t = ValueTypeFromName(name);
    EXPECT_NE(t, ValueType::None) << name;
    EXPECT_EQ(ValueTypeName(t), name);
  }
  // Matching is exact, unlike the lookup of scheme types: another letter case or a trailing space
  // is enough to be refused.
  for (const char* name : {"xint", "XImage", "", "XInt ", "XContainer"}) EXPECT_FALSE(IsValueTypeName(name)) << name;
  EXPECT_EQ(FloatCount(ValueType::XMatrix34), 12);
  EXPECT_EQ(FloatCount(ValueType::XKey), 6);
  // XFloat gives 0, not 1, so a zero count does not mean that the type holds no float.
  EXPECT_EQ(FloatCount(ValueType::XFloat), 0);
}

}  // namespace
}  // namespace quarvel
