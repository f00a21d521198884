// How a run ends early.
//
// RunError: an error the program reports with its own one-line message on
// standard output ("Error: ..."); the run ends without its output, exit 2.
// Any other exception reaching main is an error no rule handles: a one-line
// report on standard error, exit 1. A run that completes ends with 0, or with
// 3 when "-verify" found a difference.
#pragma once

#include <stdexcept>
#include <string>

namespace quarvel {

class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& line) : std::runtime_error(line) {}

  // Where in the input the error lies ("  at <file>:<line>:<column> in
  // ..."), printed on the line after the error's own; empty when the error
  // has no place or it is not known yet (the code that knows the place
  // fills it in as the error passes).
  std::string where;
};

// A file that cannot be read or written, or a malformed XML file: exit 1,
// reported on standard error.
class IoError : public std::runtime_error {
 public:
  explicit IoError(const std::string& what) : std::runtime_error(what) {}
};

// kExitDiffers: the run completed and wrote its outputs, but "-verify" found
// that they do not convert back to the input byte for byte.
enum ExitCode : int { kExitOk = 0, kExitUnhandled = 1, kExitReported = 2, kExitDiffers = 3 };

}  // namespace quarvel
