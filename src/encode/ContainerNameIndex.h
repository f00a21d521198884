// The encoder's lookup of containers by Name, the text an "href" names: the
// first position (from 1 upward) whose Name it is wins, as a scan in list
// order would find. Names are read where the containers keep them.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "util/TextIndex.h"
#include "xom/Xom.h"

namespace quarvel {

class ContainerNameIndex {
 public:
  // Indexes positions 1 onward of `containers`, which must outlive the index
  // and keep their Names. An empty Name is not indexed: an empty "href"
  // never looks one up.
  explicit ContainerNameIndex(const std::vector<TContainer>& containers);

  // The first position whose Name is `name`; 0 when none is.
  uint32_t Find(std::string_view name) const;

  // Positions whose Name an earlier position holds too, each with that
  // earlier one, in position order.
  std::vector<std::pair<uint32_t, uint32_t>> duplicates;

 private:
  struct NameOf {
    const std::vector<TContainer>* containers;
    std::string_view operator()(uint32_t position) const { return (*containers)[position].Name; }
  };

  NameOf name_of_;
  TextIndex index_;
};

}  // namespace quarvel
