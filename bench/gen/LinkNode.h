// The XNode at the root of the mesh and image archives: a named node without
// transform or material whose Children collection lists the top containers.
#pragma once

#include <string>
#include <vector>

#include "ArchiveText.h"
#include "CtnrGuard.h"
#include "Random.h"
#include "Values.h"

namespace quarvel::bench {

struct ChildLink {
  uint32_t id;        // archive id number (id-<n>)
  uint32_t position;  // the encoder's container position
};

inline void WriteLinkNode(ArchiveText& archive, Random& rng, uint32_t id, const std::string& name, const std::string& tag,
                          const std::vector<ChildLink>& children) {
  CtnrGuard guard;
  guard.StartContainer();
  archive.BeginObject("XNode", IdText(id));
  guard.PushUnknown();
  archive.TextField("Name", name);
  archive.TextField("Flags", PickHex(rng, guard, /*string_follows=*/true));
  guard.PushUnknown();
  archive.TextField("Tag", tag);
  archive.TextField("Visible", PickBool(rng, guard, 1.0));
  guard.PushVarint(0);
  archive.AttributeField("Transform", {});
  archive.TextField("LodBias", PickFloat(rng, guard, 0, 1, 2));
  archive.TextField("Priority", PickInt(rng, guard, 0, 10));
  archive.TextField("Selectable", PickBool(rng, guard, 0.0));
  guard.PushVarint(0);
  archive.AttributeField("Material", {});
  guard.PushVarint(static_cast<uint32_t>(children.size()));
  for (const ChildLink& child : children) {
    guard.PushVarint(child.position);
    const std::string id_text = IdText(child.id);
    archive.AttributeField("Children", {{"href", id_text}});
  }
  archive.EndObject("XNode");
}

}  // namespace quarvel::bench
