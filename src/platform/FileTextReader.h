// A file's text handed to the well-formedness check piece by piece.
#pragma once

#include <cstddef>
#include <string>

#include "xml/XmlCheck.h"

namespace quarvel {

// A reader over the bytes of the file `path` from `first_byte` on (past a
// byte-order mark, say), read in pieces rather than held whole: the check of
// a large archive costs no memory of its size. A file that cannot be opened
// or read makes the reader return nothing.
XmlTextReader ReadFileText(const std::string& path, size_t first_byte);

}  // namespace quarvel
