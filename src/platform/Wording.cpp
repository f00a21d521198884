/*
 * Fills the braced names of a line with its arguments in one pass, left to right.
 */
#include "platform/Wording.h"

#include <cassert>

namespace quarvel {

std::string WordedLine(std::string_view text, const std::string_view* args, size_t count) {
  std::array<std::string_view, kMostArguments> names{};
  size_t named = 0;
  std::string line;
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{')) {
    const size_t close = text.find('}', open);
    const std::string_view name = text.substr(open + 1, close - open - 1);
    size_t k = 0;
    while (k < named && names[k] != name) ++k;
    // For "{a} of {b}, {a}" k comes out 0, 1, 0, so the last name takes args[0] again.
    if (k == named) names[named++] = name;
    assert(k < count && "an argument for every name in the line");
    line.append(text.substr(0, open));
    if (k < count) line.append(args[k]);
    // The search goes on in `text` alone, so a brace inside an argument is never read as a name.
    text.remove_prefix(close + 1);
  }
  assert(named == count && "no argument the line does not name");
  // What follows the last name, or the whole line when it has none.
  line.append(text);
  return line;
}

}  // namespace quarvel
