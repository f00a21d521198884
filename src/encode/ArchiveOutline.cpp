#include "encode/ArchiveOutline.h"

#include <algorithm>

namespace quarvel {

namespace outline_detail {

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

ArchiveOutline OutlineArchive(std::string_view text) {
  ArchiveOutline outline;
  // Depth 0 is outside the root; 1 inside it, among its children; 2 inside
  // one of those, where the object elements of "xomObjects" stand.
  size_t depth = 0;
  ElementSpan child;      // the open child of the root
  ElementSpan object;     // the open object element
  bool in_objects = false;  // the open child is the first "xomObjects"
  for (size_t at = 0; at < text.size();) {
    const void* lt = std::memchr(text.data() + at, '<', text.size() - at);
    if (!lt) break;
    at = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
    Markup kind = Markup::Other;
    const std::optional<size_t> next = SkipMarkup(text, at, kind);
    if (!next) return outline;
    const ElementSpan opened{at, *next, *next};
    switch (kind) {
      case Markup::Other:
        break;
      case Markup::StartTag:
      case Markup::EmptyTag: {
        const bool closes = kind == Markup::EmptyTag;
        if (depth == 0) {
          if (outline.root) return outline;  // a second root: not an archive the scan can follow
          outline.root = opened;
        } else if (depth == 1) {
          child = opened;
          in_objects = !outline.objects && ElementNameAt(text, at) == "xomObjects";
          if (closes) {
            if (in_objects) outline.objects = child;
            if (!outline.types && ElementNameAt(text, at) == "xomTypes") outline.types = child;
            in_objects = false;
          }
        } else if (depth == 2 && in_objects) {
          object = opened;
          if (closes) outline.object_elements.push_back(object);
        }
        if (!closes) ++depth;
        break;
      }
      case Markup::EndTag:
        if (depth == 0) return outline;
        --depth;
        if (depth == 0) {
          outline.root->end = *next;
        } else if (depth == 1) {
          child.end = *next;
          if (in_objects) outline.objects = child;
          if (!outline.types && ElementNameAt(text, child.begin) == "xomTypes") outline.types = child;
          in_objects = false;
        } else if (depth == 2 && in_objects) {
          object.end = *next;
          outline.object_elements.push_back(object);
        }
        break;
    }
    at = *next;
  }
  outline.complete = depth == 0 && outline.root.has_value();
  return outline;
}

}  // namespace quarvel
