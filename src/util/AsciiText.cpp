/*
 * Copies the text and changes case byte by byte in the copy, so its length stays.
 */
#include "util/AsciiText.h"

namespace quarvel {

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAsciiChar(c);
  return out;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAsciiChar(c);
  return out;
}

}  // namespace quarvel
