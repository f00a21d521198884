// The scheme: the XML document that lists every container type with its GUID,
// version and fields, and the lookups over it.
//
// The scheme is searched many times per run, so everything is indexed once
// when it is loaded: type nodes by lower-cased name (first in document order
// wins), and for each type its flattened field list in the order in which
// containers hold the fields. A lookup then costs O(1) and a run with a
// million containers does not walk the scheme a million times.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scheme/ValueTypes.h"

namespace quarvel {

class TXom;

// How a field node holds its data.
enum class FieldKind : uint8_t {
  Plain,              // no attributes: text form (one value), matched by occurrence
  Single,             // attributes but no collection "Xtype": one element, text or attribute form
  Collection,         // "XCollection": varint count, n elements
  PackedCollection,   // "XCollection" with Xpack="true": varint count, one packed element
  MapCollection,      // "XMapCollection": 32-bit count, n elements
  ClipCollection,     // "XClipCollection": 32-bit count, n elements each with sub-fields
  ChannelCollection,  // "XChannelCollection": 32-bit count, n elements of sub-fields only
  KeyCollection,      // "XKeyCollection" with Xpack="true": 32-bit count, one packed element
  KeyCollectionUnpacked,  // "XKeyCollection" without Xpack="true": an error when met
};

// One attribute of an attribute-form field: a value or a reference.
struct FieldAttribute {
  std::string name;
  ValueType type = ValueType::None;  // None together with is_href
  bool is_href = false;
};

// One field node of the scheme, pre-digested.
struct Field {
  pugi::xml_node node;
  std::string name;              // element name: the name of the archive elements
  std::string name_lower;        // for matching archive elements without regard to case
  FieldKind kind = FieldKind::Plain;
  std::string xtype;             // the "Xtype" text ("" when absent)
  bool has_text = false;         // text form
  ValueType text_type = ValueType::None;  // the text's value type (None: the field produces nothing)
  std::vector<FieldAttribute> attributes;  // attribute form: value-typed attributes and "href", in order
  std::vector<Field> children;   // sub-fields of XClipCollection / XChannelCollection items

  // Applicability gates ("Nver" tested before "Xver"). The declaring type is
  // the field node's parent element.
  std::string declaring_type;
  bool has_nver = false;
  int64_t nver = 0;
  bool has_xver = false;
  int64_t xver = 0;
};

// One type node with its fields in container order.
struct SchemeType {
  pugi::xml_node node;
  std::string name;                    // element name as the scheme spells it
  bool in_resource_details = false;    // parent element is "XResourceDetails": ids from names
  bool is_xdesc = false;               // "Xtype" = "XDesc"
  bool has_xver = false;               // the node's "Xver" attribute is an integer
  int64_t xver = 0;
  std::vector<const Field*> fields;    // own and inherited fields, in the order containers hold them
};

// The index of a scheme document. Lookups fill a cache of digested types as
// they go, so a Scheme belongs to one thread; threads that convert at once
// each make their own over the same document, which they only read.
class Scheme {
 public:
  // Indexes the document below `root` (the scheme's root element).
  explicit Scheme(pugi::xml_node root);
  Scheme(const Scheme&) = delete;
  Scheme& operator=(const Scheme&) = delete;
  ~Scheme();

  pugi::xml_node Root() const { return root_; }
  // The root's "Xgame" attribute ("" when absent).
  std::string_view GameName() const;

  // The first element in document order (pre-order, below the root) whose
  // name equals `name` without regard to letter case; nullptr when none does.
  const SchemeType* FindSchemeType(std::string_view name) const;
  // The full name of the first type node (element with "guid", pre-order,
  // children of a match not visited) whose name equals `short_name` in at most
  // the first 31 characters, case-sensitively; `short_name` itself otherwise.
  std::string ResolveTypeName(std::string_view short_name) const;

 private:
  struct Impl;
  pugi::xml_node root_;
  std::unique_ptr<Impl> impl_;
};

// Whether field node `f` exists in the data of `doc` (its "Nver"/"Xver"
// against the type table version of its declaring type; a declaring type
// missing from the type table applies).
bool FieldApplies(const Field& f, const TXom& doc);

// Integer text as the scheme's gates read it: a decimal integer, anything
// else counts as 0. Returns false for non-integers.
bool ParseSchemeInteger(std::string_view text, int64_t& value);

}  // namespace quarvel
