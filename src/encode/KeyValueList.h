// TKeyValueList: the occurrence counter of the object encoder.
//
// A scheme type may hold several plain fields of the same name; the archive
// then has that many elements of the name, and the n-th field takes the n-th
// element. The counter answers "how many times has this name been taken so
// far" for one container (or one collection item). Keys compare exactly.
//
// Lists stay short (one entry per repeated field name of a type), so a linear
// scan is the fast path; a hash index takes over should a scheme give a type
// very many such names.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quarvel {

struct TKeyValue {
  std::string_view key;  // a field name; views the scheme, which outlives the list
  int32_t value = 0;     // times taken so far
};

class TKeyValueList {
 public:
  // The number of times `key` was taken before, counting this call for the next.
  int32_t NextIndex(std::string_view key) {
    if (!index_.empty()) {
      auto [it, added] = index_.try_emplace(key, values_.size());
      if (added) values_.push_back({key, 0});
      return values_[it->second].value++;
    }
    for (TKeyValue& kv : values_)
      if (kv.key == key) return kv.value++;
    values_.push_back({key, 1});
    if (values_.size() > kLinearLimit) {
      for (size_t i = 0; i < values_.size(); ++i) index_.emplace(values_[i].key, i);
    }
    return 0;
  }

  const std::vector<TKeyValue>& Values() const { return values_; }

 private:
  static constexpr size_t kLinearLimit = 16;
  std::vector<TKeyValue> values_;
  std::unordered_map<std::string_view, size_t> index_;
};

}  // namespace quarvel
