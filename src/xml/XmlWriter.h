// The project's one XML writer: streams elements into an in-memory buffer in
// the exact text form of the archive (and of the GUID list), which is then
// written to disk once.
//
// Layout: two spaces of indentation per level, one element per line; an
// element whose only content is text stays on one line with no white space
// added around the text; an element with child elements has its end tag on a
// line of its own. An empty element is written "<a/>" only when it was opened
// with the short form allowed, otherwise "<a></a>".
//
// Escaping keeps every character of a text through a round trip with a
// conforming XML reader:
//  - & < > ' " are written as &amp; &lt; &gt; &apos; &quot;
//  - CR is written &#13; (a reader turns raw CR LF and lone CR into LF);
//  - in attribute values tab and LF are written &#9; and &#10; (a reader turns
//    raw ones into spaces);
//  - a text made only of white space is written entirely as character
//    references, because readers drop whitespace-only text between tags.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

class XmlWriter {
 public:
  enum class LineEnd { LF, CRLF };

  // Appends to `out`. `base_depth` is the indentation level of the first
  // element opened (used to render a fragment that is spliced into a larger
  // document later).
  explicit XmlWriter(std::string& out, LineEnd line_end = LineEnd::LF, int base_depth = 0);

  // <?xml version="1.0" encoding="utf-8"?> and a line end.
  void Declaration();

  // Starts an element; attributes may follow until content is added.
  void Open(std::string_view name, bool short_form_when_empty = false);
  void Attribute(std::string_view name, std::string_view value);
  void Attribute(std::string_view name, int64_t value);
  // Gives the open element a text as its only content.
  void Text(std::string_view text);
  // Ends the innermost start tag for content that the caller writes into the
  // buffer itself: text, at once after the tag and on its line (numbers and
  // such need no escaping and no copy), or child elements, from the next
  // line on (rendered by other writers of the matching base depth).
  enum class Content { Text, Children };
  void EndStartTag(Content next);
  // Ends the innermost open element.
  void Close();

  // Appends an already rendered run of complete lines at the current level
  // (a fragment written by another XmlWriter whose base depth matches).
  void Splice(std::string_view lines);

  int Depth() const { return static_cast<int>(open_.size()); }
  std::string& Buffer() { return out_; }

  // Escaping helpers, exposed for tests and for callers that build text in
  // place.
  static void AppendEscapedText(std::string& out, std::string_view text);
  static void AppendEscapedAttribute(std::string& out, std::string_view value);

 private:
  struct Frame {
    size_t name_offset;  // where the name sits in out_ (the name is not copied)
    uint32_t name_length;
    bool start_tag_open;
    bool has_children;
    bool has_text;
    bool short_form;
  };

  void EndStartTagForChild();
  void Indent(int level);
  void LineBreak();

  std::string& out_;
  LineEnd line_end_;
  int base_depth_;
  std::vector<Frame> open_;
};

}  // namespace quarvel
