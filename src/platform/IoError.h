// A file that cannot be read or written, or a malformed XML file: exit 1,
// reported on standard error with the one line of its text. Its lines are
// worded in a table (IoError.cpp) like the program's other messages
// (util/Errors.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel {

// Every line of a file that cannot be read or written, or of a malformed
// XML file. The comment after each lists its arguments in order.
enum class IoErrorKind : uint8_t {
  CannotOpen,            // path, the system's reason
  CannotRead,            // path, the reason
  CannotCreate,          // path, the system's reason
  CannotWrite,           // path, the system's reason
  NotRegularFile,        // path
  StandardOutput,
  EncodingUnsupported,   // path, encoding
  TooLargeToConvert,     // path, encoding
  EightBitDeclared,      // path, encoding
  InvalidTextBytes,      // place, encoding
  NotWellFormed,         // place, what is wrong
  SchemeNotWellFormed,   // place, the parser's description
  ArchiveNotWellFormed,  // place, the parser's description
  Count
};

std::string IoErrorText(IoErrorKind kind, std::initializer_list<std::string_view> args = {});

class IoError : public std::runtime_error {
 public:
  explicit IoError(IoErrorKind kind, std::initializer_list<std::string_view> args = {})
      : std::runtime_error(IoErrorText(kind, args)), kind_(kind) {}

  IoErrorKind Kind() const { return kind_; }

 private:
  IoErrorKind kind_;
};

}  // namespace quarvel
