// Hashing and comparing names without regard to letter case (ASCII), for the
// lookups the archive side makes by name: field elements among an element's
// children and type names among the archive's objects. Keys stay views into
// the documents, so building an index copies no names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/AsciiText.h"

namespace quarvel {

struct CaseInsensitiveHash {
  size_t operator()(std::string_view s) const noexcept {
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the lower-cased bytes
    for (char c : s) {
      h ^= static_cast<unsigned char>(LowerAsciiChar(c));
      h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
  }
};

struct CaseInsensitiveEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsIgnoringCase(a, b); }
};

}  // namespace quarvel
