// The catalogue of container type names known to the program, in ordinal
// order. Boundary rules on load are chosen by this value; a type name outside
// the catalogue maps to XNone.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarvel {

enum XTypes : uint16_t {
#define XTYPE(name) name,
#include "xom/XTypeList.def"
#undef XTYPE
};

inline constexpr int kXTypeCount = XMax + 1;
static_assert(kXTypeCount == 409, "the catalogue has 409 names, XNone and XMax included");

// The names of the catalogue, indexed by XTypes value.
extern const std::string_view XomTypeNames[kXTypeCount];

// The catalogue value whose name equals `name` in its first 31 characters
// (case-sensitive); the first in ordinal order wins. Empty when none does.
std::optional<XTypes> TypeNameToXType(std::string_view name);

// Type names are compared on their first 31 characters: the type table of a
// XOM file stores at most 31.
inline constexpr size_t kTypeNameSignificant = 31;
inline std::string_view SignificantTypeName(std::string_view name) {
  return name.substr(0, name.size() < kTypeNameSignificant ? name.size() : kTypeNameSignificant);
}

}  // namespace quarvel
