// The outline of an archive: where its "xomTypes" and "xomObjects" elements
// and each object element lie in the text, found without building a tree.
//
// An archive of many small objects would take several times its size as one
// pugixml tree. The outline lets the encoder parse each object element on
// its own when its turn comes, and drop it afterwards, so only one object's
// tree is alive at a time.
//
// The outline is found by a light scan that trusts the text to be
// well-formed: it only tells markup (tags, comments, processing
// instructions, CDATA sections, a DOCTYPE) from text. Whether the text is
// well-formed is decided by the well-formedness check, which runs beside;
// on text that is not, the scan still ends, stays within the text and says
// it could not finish, and the check's report is what the user sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/XmlCheck.h"
#include "xml/XmlMarkup.h"

namespace quarvel {

// An element as byte offsets into the text: [begin, end) from its "<" to
// just after the ">" that closes it (its end tag's, or its own "/>"), and
// `head_end` just after the ">" of its start tag.
struct ElementSpan {
  size_t begin = 0;
  size_t head_end = 0;
  size_t end = 0;
  size_t NameBegin() const { return begin + 1; }
};

struct ArchiveOutline {
  bool complete = false;  // false: the text ended inside markup or an element
  std::optional<ElementSpan> root;
  // The first child elements of the root with exactly these names.
  std::optional<ElementSpan> types;
  std::optional<ElementSpan> objects;
  // The element children of "xomObjects", in document order.
  std::vector<ElementSpan> object_elements;
};

// Makes the outline from the root and the two levels of elements below it,
// told in document order: by OutlineArchive's scan, or by the
// well-formedness check as it reads a text (which spares the scan).
class OutlineBuilder final : public XmlElementListener {
 public:
  size_t DepthLimit() const override { return 3; }
  bool Started(size_t depth, size_t begin, size_t head_end, std::string_view name) override;
  void Ended(size_t depth, size_t end) override;
  // The outline; `complete` when the text ended after the root did.
  ArchiveOutline Take(bool complete);

 private:
  ArchiveOutline outline_;
  ElementSpan child_;          // the open child of the root
  ElementSpan object_;         // the open object element
  bool child_is_types_ = false;
  bool in_objects_ = false;    // the open child is the first "xomObjects"
};

// The outline found by a light scan of the text.
ArchiveOutline OutlineArchive(std::string_view text);

// The name of the element whose start tag begins at `text[lt]` (its "<"),
// also after the element has been parsed in place.
std::string_view ElementNameAt(std::string_view text, size_t lt);

// Calls `f(name)` for the name of every element and every attribute in
// `span` of `text` (the span included), as views into the text.
template <typename F>
void ForEachName(std::string_view text, const ElementSpan& span, F&& f);

// ---- implementation details of ForEachName --------------------------------

namespace outline_detail {
// The names of the start tag at `text[at]` ("<" then a name): the element's
// and its attributes'. Returns the offset just after the tag's ">", or
// text.size() when the tag is not closed.
size_t StartTagNames(std::string_view text, size_t at, std::vector<std::string_view>& names);
}  // namespace outline_detail

template <typename F>
void ForEachName(std::string_view text, const ElementSpan& span, F&& f) {
  std::vector<std::string_view> names;
  size_t at = span.begin;
  const size_t end = span.end < text.size() ? span.end : text.size();
  while (at < end) {
    const void* lt = std::memchr(text.data() + at, '<', end - at);
    if (!lt) break;
    at = static_cast<size_t>(static_cast<const char*>(lt) - text.data());
    Markup kind = Markup::Other;
    const std::optional<size_t> next = SkipMarkup(text, at, kind);
    if (!next) break;
    if (kind == Markup::StartTag || kind == Markup::EmptyTag) {
      names.clear();
      outline_detail::StartTagNames(text, at, names);
      for (std::string_view name : names) f(name);
    }
    at = *next;
  }
}

}  // namespace quarvel
