// The wording of the well-formedness check's faults (xml/XmlCheck.h), in
// one table: every message the check gives, with the place it points at.
// Included by the check's own files alone: it speaks libxml2's terms.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "xml/XmlCheck.h"

namespace quarvel {

// "archive" or "scheme file".
std::string_view KindName(XmlDocumentKind kind);

// The part of the text libxml2 holds at the moment of a fault. Bytes before
// `base` are gone (libxml2 drops what it has read), so every look back stops
// there; the buffer ends with a 0 byte at `end`.
struct ParserWindow {
  const unsigned char* base = nullptr;
  const unsigned char* cur = nullptr;
  const unsigned char* end = nullptr;
  size_t consumed = 0;  // bytes dropped before `base`

  static ParserWindow Of(xmlParserCtxtPtr ctxt) {
    const xmlParserInputPtr in = ctxt->input;
    if (!in || !in->cur) return {};
    return {in->base, in->cur, in->end, static_cast<size_t>(in->consumed)};
  }
  size_t OffsetOf(const unsigned char* p) const { return consumed + static_cast<size_t>(p - base); }
  bool Has(const unsigned char* p) const { return base && p >= base && p < end; }
  // The last occurrence of `what` that ends at or before `cur`.
  const unsigned char* FindBack(std::string_view what) const {
    if (!base || static_cast<size_t>(cur - base) < what.size()) return nullptr;
    for (const unsigned char* p = cur - what.size();; --p) {
      if (std::memcmp(p, what.data(), what.size()) == 0) return p;
      if (p == base) return nullptr;
    }
  }
  // The last `c` before `cur` (one start tag's '<', looked for at every tag).
  const unsigned char* FindBack(char c) const {
    if (!base) return nullptr;
    for (const unsigned char* p = cur; p != base;)
      if (*--p == static_cast<unsigned char>(c)) return p;
    return nullptr;
  }
  // The first occurrence of `what` at or after `cur`.
  const unsigned char* FindForward(std::string_view what) const {
    if (!base) return nullptr;
    for (const unsigned char* p = cur; p + what.size() <= end; ++p)
      if (std::memcmp(p, what.data(), what.size()) == 0) return p;
    return nullptr;
  }
  std::string_view TextBetween(const unsigned char* from, const unsigned char* to) const {
    return {reinterpret_cast<const char*>(from), static_cast<size_t>(to - from)};
  }
};

// The fault libxml2 reports as `error` while it stands at `at`, in words,
// at the place of the mistake. `open_line` is the line of the innermost open
// element's start tag.
XmlFault DescribeFault(const xmlError& error, const ParserWindow& at, XmlDocumentKind kind, size_t open_line);

// A reference to an entity other than the five predefined ones, general or
// parameter.
std::string UndefinedEntityWording(std::string_view name, XmlDocumentKind kind);
std::string ParameterEntityWording(std::string_view name, XmlDocumentKind kind);

// Faults of the check rather than of the text.
std::string NotCheckedWording(XmlDocumentKind kind);
std::string NotReadToItsEndWording(XmlDocumentKind kind);
std::string NotWellFormedWording(XmlDocumentKind kind);
// U+0000, which libxml2 takes for the end of the text.
std::string ZeroCharacterWording();

}  // namespace quarvel
