#include "encode/Assembly.h"

#include <algorithm>
#include <vector>

#include "encode/ArchiveNumbers.h"
#include "encode/Encoder.h"
#include "encode/TypeTable.h"
#include "scheme/Scheme.h"
#include "util/Errors.h"
#include "xom/Xom.h"

namespace quarvel {

namespace {

// The pending container of one object element, or nothing when its name
// matches no type entry (in the first 31 characters, case counting).
bool AddContainer(TXom& doc, pugi::xml_node element, int32_t creation_number, PendingContainer& out) {
  std::optional<int> type_index = doc.FindTypeIndex(element.name());
  if (!type_index) return false;
  XomTypeEntry& entry = doc.Handle.Types[static_cast<size_t>(*type_index)];
  entry.SetCount(entry.Count() + 1);
  out.TypeIndex = *type_index;
  out.Index = creation_number;
  out.SortKey = element.attribute("Xid") ? RequireIntegerAttribute(element, "Xid") : creation_number;
  out.element = element;
  return true;
}

TContainer MakeContainer(const PendingContainer& pending) {
  pugi::xml_node element = pending.element;
  TContainer c;
  c.Index = pending.Index;
  c.TypeIndex = pending.TypeIndex;
  c.SortKey = pending.SortKey;
  // "NoCntr" counts by its presence; its value is not looked at.
  c.HasCtnr = !element.attribute("NoCntr");
  c.Zver = element.attribute("Zver") ? RequireIntegerAttribute(element, "Zver") : 0;
  c.Name = element.attribute("id").value();
  return c;
}

}  // namespace

int CompareContainers(const PendingContainer& a, const PendingContainer& b) {
  if (a.TypeIndex != b.TypeIndex) return a.TypeIndex < b.TypeIndex ? -1 : 1;
  if (a.SortKey != b.SortKey) return a.SortKey < b.SortKey ? -1 : 1;
  return 0;
}

void BuildFromXml(TXom& doc, pugi::xml_node types, pugi::xml_node objects, const Scheme& scheme) {
  doc.SetDefaults();  // also gives the string table its entry 0, the empty text
  if (types)
    BuildTypesFromArchive(doc, types, scheme);
  else
    BuildTypesFromScheme(doc, scheme.Root(), objects);

  std::vector<PendingContainer> pending;
  int32_t creation_number = 1;
  for (pugi::xml_node element : objects.children()) {
    if (element.type() != pugi::node_element) continue;
    PendingContainer p;
    if (AddContainer(doc, element, creation_number, p)) {
      pending.push_back(p);
      ++creation_number;
    }
  }
  if (pending.empty()) throw RunError("Error: No object in xomObjects has a type of the type table");

  // Only the containers are sorted: the placeholder keeps position 0 whatever
  // the "Xid" values say. Equal keys keep their creation order, so the result
  // does not depend on the sort algorithm.
  std::sort(pending.begin(), pending.end(), [](const PendingContainer& a, const PendingContainer& b) {
    int order = CompareContainers(a, b);
    return order != 0 ? order < 0 : a.Index < b.Index;
  });

  std::vector<TContainer>& containers = doc.Containers();
  containers.clear();
  containers.reserve(pending.size() + 1);
  containers.emplace_back();  // the placeholder
  std::vector<pugi::xml_node> elements;
  elements.reserve(pending.size() + 1);
  elements.emplace_back();
  uint32_t root = 0;
  for (const PendingContainer& p : pending) {
    if (p.Index == 1) root = static_cast<uint32_t>(containers.size());  // the first made is the root
    containers.push_back(MakeContainer(p));
    elements.push_back(p.element);
  }
  pending.clear();
  pending.shrink_to_fit();

  const uint32_t count = static_cast<uint32_t>(containers.size() - 1);
  doc.SetSlotCount(count);
  doc.Handle.Header.SetContainerCount(count);
  doc.Handle.Header.SetRootIndex(root);
  doc.Root = &containers[root];

  ObjectEncoder encoder(doc, scheme, std::move(elements));
  encoder.EncodeContainer(root);
}

}  // namespace quarvel
