#include "xml/XmlMarkup.h"

#include <algorithm>
#include <cstring>

namespace quarvel {

namespace {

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

}  // namespace

// A quoted literal at `text[at]` (the quote): just after its closing quote.
std::optional<size_t> AfterQuoted(std::string_view text, size_t at) {
  const size_t close = text.find(text[at], at + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return close + 1;
}

// The end of the element or attribute name at `at`. A zero byte ends it
// too: parsing an element in place ends its names with one.
size_t NameEnd(std::string_view text, size_t at) {
  size_t i = at;
  while (i < text.size() && !IsXmlSpace(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=' &&
         text[i] != '\0')
    ++i;
  return i;
}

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

void BlankDoctype(std::string& text) {
  // The prolog: the declaration, comments, processing instructions and
  // blanks, then perhaps the DOCTYPE, before the root's start tag.
  for (size_t at = 0; at < text.size();) {
    const size_t lt = text.find('<', at);
    if (lt == std::string::npos) return;
    Markup kind = Markup::Other;
    const std::optional<size_t> next = SkipMarkup(text, lt, kind);
    if (!next || kind != Markup::Other) return;
    if (text.compare(lt, 9, "<!DOCTYPE") == 0) {
      // libxml2 also reads an internal subset that follows the ">" at once
      // ("<!DOCTYPE a>[...]>"), so that goes too.
      size_t end = *next;
      if (end < text.size() && text[end] == '[') end = AfterDeclaration(text, end).value_or(end);
      for (size_t i = lt; i < end; ++i)
        if (text[i] != '\n' && text[i] != '\r') text[i] = ' ';
      return;
    }
    at = *next;
  }
}

}  // namespace quarvel
