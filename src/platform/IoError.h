// A file that cannot be read or written, or a malformed XML file: exit 1,
// reported on standard error with the one line of its text.
#pragma once

#include <stdexcept>
#include <string>

namespace quarvel {

class IoError : public std::runtime_error {
 public:
  explicit IoError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace quarvel
