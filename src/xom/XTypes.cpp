/*
 * Turns the type list into an ordinal-indexed name array and a lazily built hash map for the
 * reverse lookup.
 */
#include "xom/XTypes.h"

#include <string>
#include <unordered_map>

namespace quarvel {

const std::string_view XomTypeNames[kXTypeCount] = {
#define XTYPE(name) #name,
#include "xom/XTypeList.def"
#undef XTYPE
};

std::optional<XTypes> TypeNameToXType(std::string_view name) {
  // Built once; the first name in ordinal order keeps its key.
  static const auto* index = [] {
    // Never freed; its keys are views of the static name literals.
    auto* map = new std::unordered_map<std::string_view, XTypes>();
    for (int i = 0; i < kXTypeCount; ++i)
      map->try_emplace(SignificantTypeName(XomTypeNames[i]), static_cast<XTypes>(i));
    return map;
  }();
  // Cut like the keys: an uncut 40-character name could match none.
  auto it = index->find(SignificantTypeName(name));
  if (it == index->end()) return std::nullopt;
  return it->second;
}

}  // namespace quarvel
