/*
 * Scans XML text once and records where the root, its first type list and object list, and the
 * elements directly inside that object list begin and end. The scan loop tracks the depth and
 * hands starts and ends below a depth limit to the builder, which holds open spans in its members
 * until their end is known. Calls must therefore come in document order, a start before its end.
 */
#include "encode/ArchiveOutline.h"

#include <algorithm>

namespace quarvel {

namespace outline_detail {

// `at` is the offset of the '<'. The element's name is added first, then the attribute names.
// Quoted values are skipped whole, so a '>' inside one does not end the tag. A tag cut short
// returns the text's size.
size_t StartTagNames(std::string_view text, size_t at, std::vector<std::string_view>& names) {
  size_t i = at + 1;
  size_t end = NameEnd(text, i);
  names.push_back(text.substr(i, end - i));
  i = end;
  while (i < text.size()) {
    while (i < text.size() && IsXmlSpace(text[i])) ++i;
    if (i >= text.size()) break;
    if (text[i] == '>') return i + 1;
    if (text[i] == '/') {
      ++i;
      continue;
    }
    end = NameEnd(text, i);
    if (end == i) {  // not a name: step over the stray character
      ++i;
      continue;
    }
    names.push_back(text.substr(i, end - i));
    i = end;
    while (i < text.size() && (IsXmlSpace(text[i]) || text[i] == '=')) ++i;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const std::optional<size_t> after = AfterQuoted(text, i);
      if (!after) break;
      i = *after;
    }
  }
  return text.size();
}

}  // namespace outline_detail

std::string_view ElementNameAt(std::string_view text, size_t lt) {
  const size_t end = NameEnd(text, lt + 1);
  return text.substr(lt + 1, end - lt - 1);
}

bool OutlineBuilder::Started(size_t depth, size_t begin, size_t head_end, std::string_view name) {
  const ElementSpan opened{begin, head_end, head_end};
  if (depth == 0) {
    if (outline_.root) return false;  // a second root: not an archive the outline can follow
    outline_.root = opened;
  } else if (depth == 1) {
    child_ = opened;
    child_is_types_ = name == "xomTypes";
    // `objects` is filled only when the first xomObjects ends, so a later one finds it set and its
    // children are passed over.
    in_objects_ = !outline_.objects && name == "xomObjects";
  } else if (in_objects_) {
    object_ = opened;
  }
  return true;
}

void OutlineBuilder::Ended(size_t depth, size_t end) {
  if (depth == 0) {
    outline_.root->end = end;
  } else if (depth == 1) {
    child_.end = end;
    if (in_objects_) outline_.objects = child_;
    if (!outline_.types && child_is_types_) outline_.types = child_;
    in_objects_ = false;
  } else if (in_objects_) {
    object_.end = end;
    outline_.object_elements.push_back(object_);
  }
}

ArchiveOutline OutlineBuilder::Take(bool complete) {
  outline_.complete = complete && outline_.root.has_value();
  return std::move(outline_);
}

ArchiveOutline OutlineArchive(std::string_view text) {
  OutlineBuilder outline;
  const size_t limit = outline.DepthLimit();
  size_t depth = 0;  // of the next element to open: 0 is the root
  for (size_t at = 0; at < text.size();) {
    const void* lt = std::memchr(text.data() + at, '<', text.size() - at);
    if (!lt) break;
    at = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
    Markup kind = Markup::Other;
    const std::optional<size_t> next = SkipMarkup(text, at, kind);
    if (!next) return outline.Take(false);
    switch (kind) {
      case Markup::Other:
        break;
      case Markup::StartTag:
      case Markup::EmptyTag:
        if (depth < limit && !outline.Started(depth, at, *next, ElementNameAt(text, at))) return outline.Take(false);
        if (kind == Markup::StartTag)
          ++depth;
        else if (depth < limit)
          outline.Ended(depth, *next);
        break;
      case Markup::EndTag:
        if (depth == 0) return outline.Take(false);
        // Lowered before the call so that start and end agree: an object opened at 2 raises the
        // depth to 3, and its end tag brings it back to 2.
        --depth;
        if (depth < limit) outline.Ended(depth, *next);
        break;
    }
    at = *next;
  }
  // Elements still open here leave the outline incomplete.
  return outline.Take(depth == 0);
}

}  // namespace quarvel
