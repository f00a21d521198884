#include "encode/Assembly.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "encode/ArchiveNumbers.h"
#include "encode/ArchiveReader.h"
#include "encode/Encoder.h"
#include "encode/TypeTable.h"
#include "scheme/Scheme.h"
#include "util/Errors.h"
#include "platform/LargeMemory.h"
#include "xom/Xom.h"

namespace quarvel {

namespace {

// The start tag of an object element, parsed on its own from a copy: the
// object's text must stay as it is until the object is parsed whole, when
// the encoder reaches it. A name or value of the copy has the same offset
// in the start tag as in the text.
class ObjectHeads {
 public:
  explicit ObjectHeads(const Archive& archive) : archive_(archive) {}

  pugi::xml_node Read(uint32_t k) {
    document_.reset();
    arena_.Rewind();
    const std::string_view head = archive_.ObjectHead(k);
    text_at_ = archive_.ObjectPlace(k);
    copy_.assign(head);
    // "<Type ...>" becomes "<Type .../>": an element of its own.
    if (copy_.size() >= 2 && copy_[copy_.size() - 2] != '/') {
      copy_.back() = '/';
      copy_.push_back('>');
    }
    TreeArena::Use use(arena_, 4 * copy_.size());
    document_.load_buffer_inplace(copy_.data(), copy_.size(), kArchiveParseFlags | pugi::parse_fragment,
                                  pugi::encoding_utf8);
    return document_.first_child();
  }

  // The place in the text of a name or value of the copy.
  const char* InText(const char* p) const {
    if (!p || p < copy_.data() || p > copy_.data() + copy_.size()) return nullptr;
    return text_at_ + (p - copy_.data());
  }

  // A value of the copy that outlives it: the same bytes in the text when
  // they are unchanged there (no reference was resolved), else a copy kept
  // in `kept`.
  std::string_view Keep(const char* value, std::deque<std::string>& kept) const {
    const size_t size = std::strlen(value);
    const char* in_text = InText(value);
    if (in_text && std::memcmp(in_text, value, size) == 0) return std::string_view(in_text, size);
    return kept.emplace_back(value, size);
  }

 private:
  const Archive& archive_;
  std::string copy_;
  const char* text_at_ = nullptr;
  TreeArena arena_;  // before the document: it must outlive it
  pugi::xml_document document_;
};

// The pending container of one object element, or nothing when its name
// matches no type entry (in the first 31 characters, case counting).
// Its attributes other than these four are no fields of any type.
bool AddContainer(TXom& doc, pugi::xml_node element, const ObjectHeads& heads, int32_t creation_number,
                  PendingContainer& out, std::deque<std::string>& kept_ids, EncodeWarnings& warnings) {
  std::optional<int> type_index = doc.FindTypeIndex(element.name());
  if (!type_index) return false;
  XomTypeEntry& entry = doc.Handle.Types[static_cast<size_t>(*type_index)];
  entry.SetCount(entry.Count() + 1);
  out.type_index = *type_index;
  out.index = creation_number;
  out.sort_key = creation_number;
  // One pass over the attributes; the first of a name counts.
  bool seen_id = false, seen_xid = false, seen_zver = false;
  for (pugi::xml_attribute a : element.attributes()) {
    std::string_view name = a.name();
    if (name == "id" && !seen_id) {
      out.id = heads.Keep(a.value(), kept_ids);
      seen_id = true;
    } else if (name == "Xid" && !seen_xid) {
      out.sort_key = RequireIntegerAttribute(element, "Xid");
      seen_xid = true;
    } else if (name == "Zver" && !seen_zver) {
      out.zver = RequireIntegerAttribute(element, "Zver");
      seen_zver = true;
    } else if (name == "NoCntr") {
      out.has_ctnr = false;  // counts by its presence; its value is not looked at
    } else if (name != "id" && name != "Xid" && name != "Zver") {
      warnings.Warn(WarningKind::NotAField, heads.InText(a.name()), [&] {
        return ObjectName(element) + ": " + WarningText(WarningLine::AttributeNotAField, {a.name(), element.name()});
      });
    }
  }
  return true;
}

void FillContainer(const PendingContainer& pending, TContainer& c) {
  c.Index = pending.index;
  c.TypeIndex = pending.type_index;
  c.SortKey = pending.sort_key;
  c.HasCtnr = pending.has_ctnr;
  c.Zver = pending.zver;
  c.Name = std::string(pending.id);
}

// Sorts by CompareContainers, equal keys in creation order (so the result
// does not depend on the algorithm). Only the containers are sorted: the
// placeholder keeps position 0 whatever the "Xid" values say.
//
// The type-table position has few values: a stable counting pass groups by
// it in linear time. Within a group the keys are the creation numbers,
// already in order, unless "Xid" values say otherwise; only such a group is
// sorted.
void SortIntoFileOrder(std::vector<PendingContainer>& pending, size_t type_count) {
  std::vector<size_t> start(type_count + 1, 0);
  for (const PendingContainer& p : pending) ++start[static_cast<size_t>(p.type_index) + 1];
  for (size_t t = 0; t < type_count; ++t) start[t + 1] += start[t];
  std::vector<PendingContainer> grouped;
  ReserveLarge(grouped, pending.size());
  grouped.resize(pending.size());
  std::vector<size_t> next(start.begin(), start.end() - 1);
  for (const PendingContainer& p : pending) grouped[next[static_cast<size_t>(p.type_index)]++] = p;
  auto before = [](const PendingContainer& a, const PendingContainer& b) {
    int order = CompareContainers(a, b);
    return order != 0 ? order < 0 : a.index < b.index;
  };
  for (size_t t = 0; t < type_count; ++t) {
    auto first = grouped.begin() + static_cast<std::ptrdiff_t>(start[t]);
    auto last = grouped.begin() + static_cast<std::ptrdiff_t>(start[t + 1]);
    if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
  }
  pending.swap(grouped);
}

}  // namespace

int CompareContainers(const PendingContainer& a, const PendingContainer& b) {
  if (a.type_index != b.type_index) return a.type_index < b.type_index ? -1 : 1;
  if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key ? -1 : 1;
  return 0;
}

void BuildFromXml(TXom& doc, Archive& archive, const Scheme& scheme, const EncodeOptions& options,
                  Diagnostics& diagnostics) {
  EncodeWarnings warnings(options.places, diagnostics);
  doc.SetDefaults();  // also gives the string table its entry 0, the empty text
  const ArchiveOutline& outline = archive.Outline();
  if (outline.types)
    BuildTypesFromArchive(doc, archive.Types(), scheme, &warnings, options.scheme_file_places);
  else
    BuildTypesFromScheme(doc, scheme.Root(), archive, options.scheme_file_places);

  const size_t element_count = outline.object_elements.size();
  std::vector<PendingContainer> pending;
  ReserveLarge(pending, element_count);
  std::deque<std::string> kept_ids;  // ids whose text holds references
  ObjectHeads heads(archive);
  int32_t creation_number = 1;
  for (uint32_t k = 0; k < element_count; ++k) {
    const pugi::xml_node element = heads.Read(k);
    PendingContainer p;
    p.element = k;
    bool added = false;
    try {
      added = AddContainer(doc, element, heads, creation_number, p, kept_ids, warnings);
    } catch (RunError& error) {
      warnings.Place(error, archive.ObjectPlace(k), element, "");
      throw;
    }
    if (!added) {
      warnings.Warn(WarningKind::UnknownType, archive.ObjectPlace(k), [&] {
        return ObjectName(element) + ": " + WarningText(WarningLine::NotInTypeList, {element.name()});
      });
      continue;
    }
    pending.push_back(p);
    ++creation_number;
  }
  if (pending.empty()) {
    RunError error(ErrorKind::NoObjectOfTypeTable);
    warnings.Place(error, archive.At(outline.objects->begin), pugi::xml_node(), "");
    throw error;
  }

  SortIntoFileOrder(pending, doc.Handle.Types.size());

  std::vector<TContainer>& containers = doc.Containers();
  containers.clear();
  containers.shrink_to_fit();  // fresh room, so the advice below applies
  ReserveLarge(containers, pending.size() + 1);
  containers.emplace_back();  // the placeholder
  std::vector<uint32_t> elements;  // by position: the object element's index in the outline
  elements.reserve(pending.size() + 1);
  elements.emplace_back();
  uint32_t root = 0;
  for (const PendingContainer& p : pending) {
    if (p.index == 1) root = static_cast<uint32_t>(containers.size());  // the first made is the root
    FillContainer(p, containers.emplace_back());
    elements.push_back(p.element);
  }
  pending.clear();
  pending.shrink_to_fit();

  const uint32_t count = static_cast<uint32_t>(containers.size() - 1);
  doc.SetSlotCount(count);
  doc.Handle.Header.SetContainerCount(count);
  doc.Handle.Header.SetRootIndex(root);
  doc.Root = &containers[root];

  ObjectEncoder encoder(doc, scheme, archive, std::move(elements), options, diagnostics, warnings);
  encoder.EncodeContainer(root);
  encoder.WarnUnreached();
  warnings.Finish();
}

}  // namespace quarvel
