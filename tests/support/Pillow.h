// Python with Pillow, the independent reader some tests compare with.
#pragma once

#include <cstdlib>
#include <initializer_list>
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

// Runs the Python script `script` with `python` (as PythonWithPillow found
// it) and `args`, each argument quoted for the shell. Returns the status
// std::system gives: 0 when the script succeeded.
inline int RunPython(const std::string& python, const std::string& script, std::initializer_list<std::string> args) {
  std::string command = python + " '" + script + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  return std::system(command.c_str());
}

}  // namespace quarvel::test
