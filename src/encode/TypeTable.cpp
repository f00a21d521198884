#include "encode/TypeTable.h"

#include "encode/ArchiveReader.h"
#include "encode/EncodeWarnings.h"
#include "scheme/SchemePlaces.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "encode/ArchiveNumbers.h"
#include "encode/CaseInsensitive.h"
#include "scheme/Scheme.h"
#include "scheme/ValueCodec.h"
#include "util/Errors.h"
#include "util/GuidText.h"
#include "xom/Xom.h"

namespace quarvel {

namespace {

// Lenient integer of the archive's version attributes: nothing when absent
// or not a number.
std::optional<int32_t> OptionalInteger(pugi::xml_attribute attribute) {
  int32_t value = 0;
  if (!attribute || !ParseStrictInteger(attribute.value(), value)) return std::nullopt;
  return value;
}

std::array<uint8_t, 16> RequireGuid(pugi::xml_node type_node) {
  const char* text = type_node.attribute("guid").value();
  std::optional<std::array<uint8_t, 16>> guid = ParseGuidText(text);
  if (!guid) throw InvalidValueError(text, "GUID", "guid", type_node, ValueOrigin::Scheme);
  return *guid;
}

// The names of every element and attribute below `objects`, for the scheme
// walk's question "does the archive use this type anywhere". One pass over
// the archive, without recursion.
class UsedNames {
 public:
  explicit UsedNames(const Archive& archive) {
    const ArchiveOutline& outline = archive.Outline();
    if (!outline.objects) return;
    // What lies inside "xomObjects", not its own start tag.
    const ElementSpan inside{outline.objects->head_end, outline.objects->head_end, outline.objects->end};
    ForEachName(std::string_view(archive.text, archive.text_size), inside,
                [this](std::string_view name) { names_.insert(name); });
  }
  bool Contains(std::string_view name) const { return names_.count(name) != 0; }

 private:
  std::unordered_set<std::string_view, CaseInsensitiveHash, CaseInsensitiveEqual> names_;
};

bool HasAttribute(pugi::xml_node node, const char* name) { return static_cast<bool>(node.attribute(name)); }

class SchemeWalk {
 public:
  SchemeWalk(TXom& doc, const Archive& archive, const SchemePlaces* scheme_places)
      : doc_(doc), used_(archive), scheme_places_(scheme_places) {}

  void Walk(pugi::xml_node node) {
    if (IsTypeUsed(node)) AddTypeEntry(doc_, node, -1, /*strict_version=*/true, scheme_places_);
    for (pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (IsTypeUsed(child)) {
        Walk(child);
      } else if (!HasAttribute(child, "guid")) {
        // A field: type nodes declared after a type's first field are not visited.
        break;
      }
    }
  }

 private:
  bool IsTypeUsed(pugi::xml_node node) {
    if (!HasAttribute(node, "guid") || !HasAttribute(node, "Xver")) return false;
    if (used_.Contains(node.name())) return true;
    if (std::strcmp(node.attribute("Xtype").value(), "XClass") == 0) return HasUsedSubclass(node);
    return false;
  }

  // Remembered per class node: nested classes are asked again at every level
  // of the walk, which would otherwise cost the scheme's depth times its size.
  bool HasUsedSubclass(pugi::xml_node class_node) {
    auto known = subclass_answers_.find(class_node.internal_object());
    if (known != subclass_answers_.end()) return known->second;
    bool answer = false;
    for (pugi::xml_node child : class_node.children()) {
      if (child.type() != pugi::node_element) continue;
      if (!HasAttribute(child, "guid") || !HasAttribute(child, "Xver")) break;
      if (used_.Contains(child.name()) ||
          (std::strcmp(child.attribute("Xtype").value(), "XClass") == 0 && HasUsedSubclass(child))) {
        answer = true;
        break;
      }
    }
    subclass_answers_.emplace(class_node.internal_object(), answer);
    return answer;
  }

  TXom& doc_;
  UsedNames used_;
  const SchemePlaces* scheme_places_;
  std::unordered_map<const void*, bool> subclass_answers_;
};

}  // namespace

void AddTypeEntry(TXom& doc, pugi::xml_node type_node, int64_t version_override, bool strict_version,
                  const SchemePlaces* scheme_places) {
  std::array<uint8_t, 16> guid{};
  int64_t version = 0;
  try {
    guid = RequireGuid(type_node);
    if (strict_version) version = RequireIntegerAttribute(type_node, "Xver", ValueOrigin::Scheme);
  } catch (RunError& error) {
    // The fault lies in the scheme: its place is the type node there.
    if (scheme_places) error.Locate(scheme_places->SourcePlaceOf(type_node));
    throw;
  }
  if (!strict_version) {
    version = OptionalInteger(type_node.attribute("Xver")).value_or(0);
    if (version_override >= 0) version = version_override;
  }
  doc.AddType(XomTypeEntry::Make(type_node.name(), static_cast<uint32_t>(version), guid));
}

void BuildTypesFromArchive(TXom& doc, pugi::xml_node types, const Scheme& scheme, const EncodeWarnings* places,
                           const SchemePlaces* scheme_places) {
  int32_t version = OptionalInteger(types.attribute("Xver")).value_or(ArchiveXver(kDefaultXomVersion));
  doc.Handle.Header.SetVersion(HeaderVersion(static_cast<uint32_t>(version)));
  if (version == 1) doc.Handle.SetSchmValue(0);
  for (pugi::xml_node child : types.children()) {
    if (child.type() != pugi::node_element) continue;
    const SchemeType* type = scheme.FindSchemeType(child.name());
    try {
      if (type == nullptr) throw RunError(ErrorKind::ArchiveTypeNotInScheme, {child.name()});
      AddTypeEntry(doc, type->node, OptionalInteger(child.attribute("Xver")).value_or(-1), /*strict_version=*/false,
                   scheme_places);
    } catch (RunError& error) {
      if (places) places->Place(error, PlaceOf(child), pugi::xml_node(), "");
      throw;
    }
  }
}

void BuildTypesFromScheme(TXom& doc, pugi::xml_node scheme_root, const Archive& archive,
                          const SchemePlaces* scheme_places) {
  SchemeWalk(doc, archive, scheme_places).Walk(scheme_root);
}

}  // namespace quarvel
