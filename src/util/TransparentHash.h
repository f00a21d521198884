// The hash of unordered containers keyed by std::string that are searched by
// std::string_view: with std::equal_to<> beside it, a lookup hashes and
// compares the view itself (heterogeneous lookup) and makes no string of it.
//
//   std::unordered_map<std::string, int, TransparentHash, std::equal_to<>>
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace quarvel {

struct TransparentHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

}  // namespace quarvel
