#include "util/TextPosition.h"

#include <algorithm>

namespace quarvel {
namespace {

bool StartsCharacter(unsigned char b) { return (b & 0xC0) != 0x80; }

// Characters in text[from, to), a CR counting as none (it is part of a line
// end, or a line end of its own, never a column).
size_t CharactersBetween(std::string_view text, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b != '\r' && StartsCharacter(b)) ++n;
  }
  return n;
}

// Where the line after the line end at `i` starts, or 0 when text[i] ends no line.
size_t AfterLineEnd(std::string_view text, size_t i) {
  if (text[i] == '\n') return i + 1;
  if (text[i] == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 0 : i + 1;
  return 0;
}

}  // namespace

TextPosition PositionOf(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  TextPosition at;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (size_t next = AfterLineEnd(text, i)) {
      ++at.line;
      line_start = next;
    }
  }
  at.column = 1 + CharactersBetween(text, line_start, offset);
  return at;
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i)
    if (size_t next = AfterLineEnd(text, i)) starts_.push_back(next);
}

TextPosition LineIndex::PositionOf(size_t offset) const {
  offset = std::min(offset, text_.size());
  // The last line that starts at or before the offset.
  const auto line = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
  TextPosition at;
  at.line = static_cast<size_t>(line - starts_.begin()) + 1;
  at.column = 1 + CharactersBetween(text_, *line, offset);
  return at;
}

std::string PlaceText(std::string_view path, TextPosition at) {
  return std::string(path) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

}  // namespace quarvel
