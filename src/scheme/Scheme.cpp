// Scheme lookups.
//
// The scheme document is read-only for the whole run and searched for every
// container, so the constructor walks it once and keeps two indexes:
//   - every element below the root by lower-cased name (the first one in
//     document order keeps the key), for FindSchemeType;
//   - every type node (element with "guid", the root included) by the first
//     31 characters of its name, for ResolveTypeName.
// A type's flattened field list is built the first time the type is asked
// for and kept; the field nodes themselves are digested once per element and
// shared between all the types that inherit them.
#include "scheme/Scheme.h"

#include <array>
#include <cstring>
#include <functional>

#include "util/AsciiText.h"
#include "util/TransparentHash.h"
#include "xom/Xom.h"
#include "xom/XTypes.h"

namespace quarvel {
namespace {

bool NameIs(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

// Visits every element strictly below `root` in document order (each element
// before its children, children before the next sibling), without recursion.
template <typename Visit>
void ForEachElementBelow(pugi::xml_node root, Visit visit) {
  pugi::xml_node node = root.first_child();
  while (node && node != root) {
    if (node.type() == pugi::node_element) visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) break;
    node = node.next_sibling();
  }
}

FieldKind KindOf(pugi::xml_node node, std::string_view xtype) {
  if (!node.first_attribute()) return FieldKind::Plain;
  const bool packed = std::strcmp(node.attribute("Xpack").value(), "true") == 0;
  if (xtype == "XCollection") return packed ? FieldKind::PackedCollection : FieldKind::Collection;
  if (xtype == "XMapCollection") return FieldKind::MapCollection;
  if (xtype == "XClipCollection") return FieldKind::ClipCollection;
  if (xtype == "XChannelCollection") return FieldKind::ChannelCollection;
  if (xtype == "XKeyCollection") return packed ? FieldKind::KeyCollection : FieldKind::KeyCollectionUnpacked;
  return FieldKind::Single;
}

bool IsFieldNode(pugi::xml_node node) { return node.type() == pugi::node_element && !node.attribute("guid"); }

Field DigestField(pugi::xml_node node) {
  Field f;
  f.node = node;
  f.name = node.name();
  f.name_lower = AsciiLower(f.name);
  f.xtype = node.attribute("Xtype").value();
  f.kind = KindOf(node, f.xtype);
  f.declaring_type = node.parent().name();

  const char* text = node.child_value();
  f.has_text = text[0] != '\0';
  if (f.has_text) {
    f.text_type = ValueTypeFromName(text);
  } else {
    for (pugi::xml_attribute a : node.attributes()) {
      std::string_view name = a.name();
      if (name == "Xtype" || name == "Xver" || name == "Nver") continue;
      if (name == "href") {
        f.attributes.push_back({std::string(name), ValueType::None, true});
      } else if (ValueType t = ValueTypeFromName(a.value()); t != ValueType::None) {
        f.attributes.push_back({std::string(name), t, false});
      }
    }
  }

  if (pugi::xml_attribute nver = node.attribute("Nver")) {
    f.has_nver = true;
    ParseSchemeInteger(nver.value(), f.nver);
  }
  if (pugi::xml_attribute xver = node.attribute("Xver")) {
    f.has_xver = true;
    ParseSchemeInteger(xver.value(), f.xver);
  }

  // Only the item of these two collections is described by child field nodes.
  if (f.kind == FieldKind::ClipCollection || f.kind == FieldKind::ChannelCollection) {
    for (pugi::xml_node child : node.children())
      if (IsFieldNode(child)) f.children.push_back(DigestField(child));
  }
  return f;
}

}  // namespace

bool ParseSchemeInteger(std::string_view text, int64_t& value) {
  value = 0;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return ParseWholeDecimal(text, value);
}

struct Scheme::Impl {
  pugi::xml_node root;
  // Lower-cased element name -> first element below the root with that name.
  std::unordered_map<std::string, pugi::xml_node, TransparentHash, std::equal_to<>> by_lower_name;
  // First 31 characters of a type node's name -> the first such type node's name.
  std::unordered_map<std::string_view, std::string_view> by_significant_name;
  // Built on demand, kept for the run (the scheme does not change).
  mutable std::unordered_map<pugi::xml_node_struct*, std::unique_ptr<SchemeType>> types;
  mutable std::unordered_map<pugi::xml_node_struct*, std::vector<Field>> own_fields;

  const std::vector<Field>& OwnFields(pugi::xml_node element) const {
    auto [it, inserted] = own_fields.try_emplace(element.internal_object());
    if (inserted) {
      for (pugi::xml_node child : element.children())
        if (IsFieldNode(child)) it->second.push_back(DigestField(child));
    }
    return it->second;
  }

  void Take(pugi::xml_node element, std::vector<const Field*>& out) const {
    for (const Field& f : OwnFields(element)) out.push_back(&f);
  }

  // The upward walk: `element`'s fields, then its parent's, up to and
  // including the type directly inside "XContainer"; the root ends it.
  void TakeInherited(pugi::xml_node element, std::vector<const Field*>& out) const {
    while (element && element.type() == pugi::node_element && element != root && !NameIs(element, "xomSCHM")) {
      Take(element, out);
      if (NameIs(element.parent(), "XContainer")) break;
      element = element.parent();
    }
  }

  std::unique_ptr<SchemeType> Build(pugi::xml_node node) const {
    auto type = std::make_unique<SchemeType>();
    type->node = node;
    type->name = node.name();
    pugi::xml_node parent = node.parent();
    type->in_resource_details = NameIs(parent, "XResourceDetails");
    type->is_xdesc = std::strcmp(node.attribute("Xtype").value(), "XDesc") == 0;
    if (pugi::xml_attribute xver = node.attribute("Xver"))
      type->has_xver = ParseSchemeInteger(xver.value(), type->xver);

    // Containers hold their own fields first and the enclosing types' after,
    // nearest first; a descriptor ("XDesc") holds the enclosing ones first
    // and takes the parent even when it is "XContainer".
    if (type->is_xdesc) {
      TakeInherited(parent, type->fields);
      Take(node, type->fields);
    } else {
      Take(node, type->fields);
      if (!NameIs(parent, "XContainer")) TakeInherited(parent, type->fields);
    }
    return type;
  }
};

Scheme::Scheme(pugi::xml_node root) : root_(root), impl_(std::make_unique<Impl>()) {
  impl_->root = root;
  auto index_type_node = [&](pugi::xml_node node) {
    if (node.attribute("guid"))
      impl_->by_significant_name.try_emplace(SignificantTypeName(node.name()), node.name());
  };
  index_type_node(root);
  ForEachElementBelow(root, [&](pugi::xml_node node) {
    impl_->by_lower_name.try_emplace(AsciiLower(node.name()), node);
    index_type_node(node);
  });
}

Scheme::~Scheme() = default;

std::string_view Scheme::GameName() const { return root_.attribute("Xgame").value(); }

const SchemeType* Scheme::FindSchemeType(std::string_view name) const {
  // Lower-case the query on the stack: type names are short.
  char buffer[128];
  std::string heap;
  std::string_view key;
  if (name.size() <= sizeof buffer) {
    for (size_t i = 0; i < name.size(); ++i) buffer[i] = LowerAsciiChar(name[i]);
    key = std::string_view(buffer, name.size());
  } else {
    heap = AsciiLower(name);
    key = heap;
  }
  auto it = impl_->by_lower_name.find(key);
  if (it == impl_->by_lower_name.end()) return nullptr;

  auto [slot, inserted] = impl_->types.try_emplace(it->second.internal_object());
  if (inserted) slot->second = impl_->Build(it->second);
  return slot->second.get();
}

std::string Scheme::ResolveTypeName(std::string_view short_name) const {
  auto it = impl_->by_significant_name.find(SignificantTypeName(short_name));
  if (it == impl_->by_significant_name.end()) return std::string(short_name);
  return std::string(it->second);
}

bool FieldApplies(const Field& f, const TXom& doc) {
  if (!f.has_nver && !f.has_xver) return true;
  std::optional<int> index = doc.FindTypeIndex(f.declaring_type);
  if (!index) return true;
  const int64_t version = doc.Handle.Types[static_cast<size_t>(*index)].Xver();
  if (f.has_nver && f.nver == version) return false;
  if (f.has_xver && f.xver > version) return false;
  return true;
}

}  // namespace quarvel
