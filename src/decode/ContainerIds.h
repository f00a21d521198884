// How the containers of a decoded document get their XML ids.
//
// Ids are "<prefix>-<counter>", made in the order in which containers are
// first met, from a prefix and a counter that runs across the whole decode.
// The root starts with the prefix "id". The prefix a container passes on to
// the containers it meets depends on its type:
//
//   - most types pass on the prefix they were met with;
//   - "LandFrameStore", "XGroup", "XShape", "XSimpleShader" and
//     "XCollisionGeometry" take their own name (or "id" when it is empty) as
//     the prefix, for themselves and for what they meet;
//   - a type directly inside "XResourceDetails" (a named resource) takes its
//     name alone as its id, passes the name on as the prefix and restarts the
//     counter at 0.
//
// Ids are unique in the archive: when the rule yields an id that another
// container already holds (possible only after a counter restart), the
// counter advances until the id is new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "util/TransparentHash.h"

namespace quarvel {

struct SchemeType;
struct TContainer;

// How a container's type makes its id and the prefix it passes on.
enum class IdRule : uint8_t {
  Counter,   // "<prefix>-<counter>", passing on the prefix it was met with
  OwnName,   // its own name (or "id") as the prefix for itself and what it meets
  Resource,  // its name alone; passed on as the prefix, the counter restarts
};

IdRule IdRuleOf(const SchemeType& type);

class ContainerIds {
 public:
  // `containers` by slot (the placeholder in slot 0), each named at most
  // once. They must stay where they are while ids are made.
  explicit ContainerIds(std::span<const TContainer> containers);

  // Gives `c`, met for the first time by a container that passes on
  // `prefix`, its XmlId by `rule`, and returns the prefix `c` passes on: a
  // view of `prefix`, of c.Name or of a literal.
  std::string_view Name(TContainer& c, IdRule rule, std::string_view prefix);

  // Whether the container in slot `slot` has been named.
  bool Named(size_t slot) const { return named_[slot] != 0; }

 private:
  std::string CounterId(std::string_view prefix);
  bool IdTaken(std::string_view id) const { return unique_ids_ && ids_.count(id) != 0; }
  void EnsureUniqueIds();

  std::span<const TContainer> containers_;
  std::vector<uint8_t> named_;  // by container slot
  int64_t counter_ = 0;
  bool unique_ids_ = false;
  // The ids taken, as copies of their own: a short XmlId lives inside its
  // TContainer, so a view of it would hold only as long as the container
  // stays where it is and keeps that id.
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> ids_;
  // By prefix: every counter value below it is known to be held.
  std::unordered_map<std::string, int64_t, TransparentHash, std::equal_to<>> frontier_;
};

}  // namespace quarvel
