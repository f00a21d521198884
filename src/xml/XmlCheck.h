// The well-formedness check of archives and scheme files.
//
// pugixml, which builds the trees the program works on, is fast because it
// checks little: it takes a duplicated attribute, an undefined entity, text
// after the root element or an invalid character without a word. So every
// archive and scheme file is first read by libxml2, whose verdict on what is
// well-formed XML 1.0 is the reference, before anything is written.
//
// The check reads UTF-8 text (the caller has converted any other encoding;
// the declaration's encoding name is checked for form and otherwise ignored).
// Namespaces are not looked at: a name with colons is a plain name.
//
// Entities: the five predefined ones (&amp; &lt; &gt; &quot; &apos;) and
// character references are all a document may use. A DOCTYPE declaration is
// checked for form and skipped; nothing declared in it is ever expanded, no
// external subset or entity is ever read, and a reference to any other
// entity, general or parameter, is a fault. So neither an expansion attack
// ("billion laughs") nor an external fetch is possible.
//
// Resource limits are libxml2's "huge" ones: text nodes of any length, names
// and nesting to libxml2's generous bounds, as an archive of a large mesh
// needs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// What a fault message calls the document: "archive" or "scheme file".
enum class XmlDocumentKind { Archive, Scheme };

// The first fault found: where it lies, as a byte offset into the UTF-8 text
// (turned into line and column by util/TextPosition.h), and what is wrong, in
// plain words without the place, e.g. "the attribute Value is written twice".
struct XmlFault {
  size_t offset = 0;
  std::string what;
};

// Hands the text to the check piece by piece: fills at most `capacity` bytes
// at `into` and returns how many it filled, 0 at the end of the text. Returns
// nothing when the text cannot be read (the check then reports that fault).
using XmlTextReader = std::function<std::optional<size_t>(char* into, size_t capacity)>;

// Checks the text `read` delivers. Nothing when it is well-formed.
std::optional<XmlFault> CheckXml(const XmlTextReader& read, XmlDocumentKind kind);
std::optional<XmlFault> CheckXml(std::string_view utf8_text, XmlDocumentKind kind);

// Told of the elements near the root as the check reads them, so that a
// caller can outline a document in memory without reading it once more.
// Offsets count in the text. What it is told of a text that is not
// well-formed is not to be used.
class XmlElementListener {
 public:
  virtual ~XmlElementListener() = default;
  // Elements at this depth or deeper are not told of (the root is at 0).
  virtual size_t DepthLimit() const = 0;
  // The start tag [begin, head_end) of the element `name` at `depth`; false
  // ends the telling.
  virtual bool Started(size_t depth, size_t begin, size_t head_end, std::string_view name) = 0;
  // The element at `depth` ends just before `end`: after its end tag, or
  // after the "/>" of an empty one.
  virtual void Ended(size_t depth, size_t end) = 0;
};

// Checks a text in memory, telling `listener` of its elements.
std::optional<XmlFault> CheckXml(std::string_view utf8_text, XmlDocumentKind kind, XmlElementListener& listener);

}  // namespace quarvel
