#include "encode/ArchiveOutline.h"

#include <algorithm>

namespace quarvel {

namespace outline_detail {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

// Just after the first `terminator` at or after `from`; nothing when there is none.
std::optional<size_t> After(std::string_view text, size_t from, std::string_view terminator) {
  if (from > text.size()) return std::nullopt;
  const size_t found = text.find(terminator, from);
  if (found == std::string_view::npos) return std::nullopt;
  return found + terminator.size();
}

// A quoted literal at `text[at]` (the quote): just after its closing quote.
std::optional<size_t> AfterQuoted(std::string_view text, size_t at) {
  const size_t close = text.find(text[at], at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return close + 1;
}

// A start tag from after its "<": just after its ">"; `empty` when it is "/>".
// Names and blanks are most of a tag: they are passed over a byte at a time
// without other tests than these three characters.
std::optional<size_t> AfterStartTag(std::string_view text, size_t at, bool& empty) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin + at; p < end; ++p) {
    const char c = *p;
    if (c == '>') {
      empty = p[-1] == '/';
      return static_cast<size_t>(p - begin) + 1;
    }
    if (c == '"' || c == '\'') {
      const void* close = std::memchr(p + 1, c, static_cast<size_t>(end - p - 1));
      if (!close) return std::nullopt;
      p = static_cast<const char*>(close);
    }
  }
  return std::nullopt;
}

// A declaration such as a DOCTYPE from after its "<!": just after its ">".
// Its internal subset, in brackets, holds declarations, comments and
// processing instructions of its own; quotes and comments may hide any
// bracket or ">".
std::optional<size_t> AfterDeclaration(std::string_view text, size_t at) {
  int brackets = 0;
  for (size_t i = at; i < text.size();) {
    const char c = text[i];
    std::optional<size_t> next = i + 1;
    if (c == '"' || c == '\'') {
      next = AfterQuoted(text, i);
    } else if (StartsWith(text, i, "<!--")) {
      next = After(text, i + 4, "-->");
    } else if (StartsWith(text, i, "<?")) {
      next = After(text, i + 2, "?>");
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      return i + 1;
    }
    if (!next) return std::nullopt;
    i = *next;
  }
  return std::nullopt;
}

// The end of the element or attribute name at `at`. A zero byte ends it
// too: parsing an element in place ends its names with one.
size_t NameEnd(std::string_view text, size_t at) {
  size_t i = at;
  while (i < text.size() && !IsSpace(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=' &&
         text[i] != '\0')
    ++i;
  return i;
}

}  // namespace

std::optional<size_t> SkipMarkup(std::string_view text, size_t at, Markup& kind) {
  kind = Markup::Other;
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  if (next == '/') {
    kind = Markup::EndTag;
    const void* close = std::memchr(text.data() + at + 2, '>', text.size() - std::min(text.size(), at + 2));
    if (!close) return std::nullopt;
    return static_cast<size_t>(static_cast<const char*>(close) - text.data()) + 1;
  }
  if (next == '?') return After(text, at + 2, "?>");
  if (next == '!') {
    if (StartsWith(text, at, "<!--")) return After(text, at + 4, "-->");
    if (StartsWith(text, at, "<![CDATA[")) return After(text, at + 9, "]]>");
    return AfterDeclaration(text, at + 2);
  }
  bool empty = false;
  const std::optional<size_t> after = AfterStartTag(text, at + 1, empty);
  kind = empty ? Markup::EmptyTag : Markup::StartTag;
  return after;
}

size_t StartTagNames(std::string_view text, size_t at, std::vector<std::string_view>& names) {
  size_t i = at + 1;
  size_t end = NameEnd(text, i);
  names.push_back(text.substr(i, end - i));
  i = end;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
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
    while (i < text.size() && (IsSpace(text[i]) || text[i] == '=')) ++i;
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
  const size_t end = outline_detail::NameEnd(text, lt + 1);
  return text.substr(lt + 1, end - lt - 1);
}

using outline_detail::Markup;

void BlankDoctype(std::string& text) {
  // The prolog: the declaration, comments, processing instructions and
  // blanks, then perhaps the DOCTYPE, before the root's start tag.
  for (size_t at = 0; at < text.size();) {
    const size_t lt = text.find('<', at);
    if (lt == std::string::npos) return;
    Markup kind = Markup::Other;
    const std::optional<size_t> next = outline_detail::SkipMarkup(text, lt, kind);
    if (!next || kind != Markup::Other) return;
    if (text.compare(lt, 9, "<!DOCTYPE") == 0) {
      // libxml2 also reads an internal subset that follows the ">" at once
      // ("<!DOCTYPE a>[...]>"), so that goes too.
      size_t end = *next;
      if (end < text.size() && text[end] == '[') end = outline_detail::AfterDeclaration(text, end).value_or(end);
      for (size_t i = lt; i < end; ++i)
        if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
      return;
    }
    at = *next;
  }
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
    const std::optional<size_t> next = outline_detail::SkipMarkup(text, at, kind);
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
