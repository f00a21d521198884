// Runs the built quarvel program in a directory and captures what it prints
// and its exit code.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quarvel::test {

struct ProcessResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Runs `binary` with `args` in `work_dir`; stdout and stderr go to files
// beside the directory's contents-to-be-checked (in `capture_dir`).
inline ProcessResult RunBinaryIn(const std::string& binary, const std::string& work_dir,
                                 const std::vector<std::string>& args, const std::string& capture_dir) {
  std::string out_path = capture_dir + "/stdout.txt";
  std::string err_path = capture_dir + "/stderr.txt";
  std::string cmd = "cd " + ShellQuote(work_dir) + " && " + ShellQuote(binary);
  for (const std::string& a : args) cmd += " " + ShellQuote(a);
  cmd += " >" + ShellQuote(out_path) + " 2>" + ShellQuote(err_path) + " </dev/null";
  int status = std::system(cmd.c_str());
  ProcessResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  return r;
}

}  // namespace quarvel::test
