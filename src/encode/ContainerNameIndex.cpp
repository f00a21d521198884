/*
 * Indexes containers by Name in one ascending pass, so the earliest position holding a name
 * answers lookups.
 */
#include "encode/ContainerNameIndex.h"

namespace quarvel {

ContainerNameIndex::ContainerNameIndex(const std::vector<TContainer>& containers) : name_of_{&containers} {
  index_.Grow(containers.size(), name_of_);
  for (uint32_t position = 1; position < containers.size(); ++position) {
    const std::string_view name = containers[position].Name;
    if (name.empty()) continue;
    const uint64_t hash = TextIndex::HashOf(name);
    const TextIndex::Probe probe = index_.Find(name, hash, name_of_);
    // With "a" at 2, 5 and 7, duplicates gets (5, 2) and (7, 2).
    if (probe.number != 0)
      duplicates.emplace_back(position, probe.number);
    else
      index_.Add(probe, hash, position);
  }
}

uint32_t ContainerNameIndex::Find(std::string_view name) const {
  // 0 can mean "none" because indexing starts at position 1.
  return index_.Find(name, TextIndex::HashOf(name), name_of_).number;
}

}  // namespace quarvel
