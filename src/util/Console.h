// Console lines. Every message of the program is one line on standard output.
#pragma once

#include <cstdio>
#include <string_view>

namespace quarvel {

inline void PrintLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace quarvel
