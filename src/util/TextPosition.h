// Where a byte offset of a text lies, as an editor shows it: lines and
// columns from 1, columns counting characters (a UTF-8 sequence is one), and
// LF, CR LF or a lone CR ending a line. Every message of the program that
// points into an XML file (the archive or the scheme, a parse error or a
// warning) takes its line and column from here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

struct TextPosition {
  size_t line = 1;
  size_t column = 1;
};

// The position of `offset` in UTF-8 `text` (an offset past the end counts as
// the end).
TextPosition PositionOf(std::string_view text, size_t offset);

// "<path>:<line>:<column>": how every message names a place in a file, the
// form editors and IDEs jump to.
std::string PlaceText(std::string_view path, TextPosition at);

// Many positions in one text: the line starts are found once, then each
// position costs a search and one line's characters.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  TextPosition PositionOf(size_t offset) const;

 private:
  std::string_view text_;
  std::vector<size_t> starts_;  // offset of each line's first byte
};

}  // namespace quarvel
