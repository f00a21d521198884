// A light scan of XML markup: it tells tags, comments, processing
// instructions, CDATA sections and declarations from text, without building
// a tree. It trusts the text to be well-formed (the well-formedness check,
// xml/XmlCheck.h, decides that); on text that is not, it still ends and
// stays within the text. The archive's outline is found with it, and the
// DOCTYPE of archives and schemes is blanked out with it before pugixml
// reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// XML's white space: space, tab, CR and LF.
constexpr bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

enum class Markup { StartTag, EmptyTag, EndTag, Other };

// The offset just after the markup at `text[at]` (a "<"), and its kind;
// nothing when the text ends inside it.
std::optional<size_t> SkipMarkup(std::string_view text, size_t at, Markup& kind);

// A quoted literal at `text[at]` (the quote): just after its closing quote;
// nothing when it is not closed.
std::optional<size_t> AfterQuoted(std::string_view text, size_t at);

// The end of the element or attribute name at `at`. A zero byte ends it
// too: parsing an element in place ends its names with one.
size_t NameEnd(std::string_view text, size_t at);

// Overwrites the DOCTYPE declaration of well-formed `text`, if it has one,
// with blanks (line ends kept, so every offset, line and column stays):
// pugixml misreads some valid internal subsets (a ">" in a quoted default
// value, say), and what a DOCTYPE declares is never used.
void BlankDoctype(std::string& text);

}  // namespace quarvel
