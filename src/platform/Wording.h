// The wording tables of the program's messages: one line per kind of an
// enum, in the enum's order, checked against the enum's Count when the
// program is compiled. Arguments stand in braces, named for what they are;
// they are given in the order their names first appear, and a name written
// twice takes the same argument. No text holds a brace of its own.
//
// It stands at the bottom of the layers because the file errors of the
// platform are worded with it too (platform/IoError.h).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

// One line of a table: the kind it words and its text.
template <typename Kind>
struct Wording {
  Kind kind;
  std::string_view text;
};

// The most different names one line may hold.
inline constexpr size_t kMostArguments = 4;

// How many different names a line has in braces (one more than
// kMostArguments when it has too many).
constexpr size_t NamesIn(std::string_view text) {
  std::array<std::string_view, kMostArguments + 1> names{};
  size_t named = 0;
  for (size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::string_view name = text.substr(open + 1, text.find('}', open) - open - 1);
    size_t k = 0;
    while (k < named && names[k] != name) ++k;
    if (k == named && named++ == kMostArguments) return named;
    names[k] = name;
  }
  return named;
}

// Whether `table` words every kind of its enum once, in the enum's order,
// each line with few enough names.
template <typename Kind, size_t kLines>
constexpr bool WordsEveryKind(const Wording<Kind> (&table)[kLines]) {
  if (kLines != static_cast<size_t>(Kind::Count)) return false;
  for (size_t k = 0; k < kLines; ++k)
    if (static_cast<size_t>(table[k].kind) != k || NamesIn(table[k].text) > kMostArguments) return false;
  return true;
}

// `text` with `count` arguments from `args` put in for its names.
std::string WordedLine(std::string_view text, const std::string_view* args, size_t count);

}  // namespace quarvel
