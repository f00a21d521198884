// Python with Pillow, the independent reader some tests compare with.
#pragma once

#include <cstdlib>
#include <string>

namespace quarvel::test {

// The python command that imports PIL on this machine, or "" when none does.
inline std::string PythonWithPillow() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(python) + " -c 'import PIL' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return {};
}

}  // namespace quarvel::test
