#include "decode/ContainerIds.h"

#include <charconv>

#include "scheme/Scheme.h"
#include "xom/Xom.h"

namespace quarvel {

namespace {

// The scheme types whose containers take their own name as the id prefix.
bool NamesItself(std::string_view scheme_name) {
  return scheme_name == "LandFrameStore" || scheme_name == "XGroup" || scheme_name == "XShape" ||
         scheme_name == "XSimpleShader" || scheme_name == "XCollisionGeometry";
}

// A name as a prefix: "id" stands for the empty name.
std::string_view PrefixOf(const std::string& name) {
  return name.empty() ? std::string_view("id") : std::string_view(name);
}

void MakeId(std::string& id, std::string_view prefix, int64_t n) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  id.assign(prefix);
  id += '-';
  id.append(digits, end);
}

}  // namespace

IdRule IdRuleOf(const SchemeType& type) {
  if (type.in_resource_details) return IdRule::Resource;
  return NamesItself(type.name) ? IdRule::OwnName : IdRule::Counter;
}

ContainerIds::ContainerIds(std::span<const TContainer> containers)
    : containers_(containers), named_(containers.size(), 0) {}

std::string_view ContainerIds::Name(TContainer& c, IdRule rule, std::string_view prefix) {
  switch (rule) {
    case IdRule::Resource:
      // From here on ids can collide.
      EnsureUniqueIds();
      prefix = c.Name;
      counter_ = 0;
      c.XmlId = IdTaken(c.Name) ? CounterId(PrefixOf(c.Name)) : c.Name;
      break;
    case IdRule::OwnName:
      prefix = PrefixOf(c.Name);
      c.XmlId = CounterId(prefix);
      break;
    case IdRule::Counter:
      c.XmlId = CounterId(prefix);
      break;
  }
  if (unique_ids_) ids_.insert(c.XmlId);
  named_[static_cast<size_t>(c.Index)] = 1;
  return prefix;
}

// "<prefix>-<counter>"; the counter then goes up. When the id is already
// held (only after a counter restart), the counter advances until it is new.
std::string ContainerIds::CounterId(std::string_view prefix) {
  std::string id;
  if (!unique_ids_) {
    MakeId(id, prefix, counter_++);
    return id;
  }
  // All of prefix-0 .. prefix-(frontier-1) are known to be held, so the
  // search skips them: restarts cost no rescans of the same ids.
  auto it = frontier_.find(prefix);
  if (it == frontier_.end()) it = frontier_.emplace(std::string(prefix), 0).first;
  int64_t& frontier = it->second;
  int64_t n = counter_ < frontier ? frontier : counter_;
  for (;; ++n) {
    MakeId(id, prefix, n);
    if (!IdTaken(id)) break;
    if (n == frontier) frontier = n + 1;
  }
  if (n == frontier) frontier = n + 1;
  counter_ = n + 1;
  return id;
}

// Until the first counter restart every id has a counter value of its own,
// so none can collide and no set is kept. At the first restart the set is
// filled with the ids made so far.
void ContainerIds::EnsureUniqueIds() {
  if (unique_ids_) return;
  unique_ids_ = true;
  for (const TContainer& c : containers_)
    if (c.Index > 0 && static_cast<size_t>(c.Index) < named_.size() && named_[static_cast<size_t>(c.Index)])
      ids_.insert(c.XmlId);
}

}  // namespace quarvel
