// The string table of a XOM document.
//
// Texts inside containers are numbers into this table; entry 0 is always the
// empty text. The file format holds 16-bit-character strings stored as UTF-8.
// Entries are kept here as well-formed UTF-8, which compares equal exactly
// when the 16-bit code units do; text that is not well-formed UTF-8 is held
// as the empty text. A hash index from text to its first entry number makes
// FindOrAdd O(1), so a table of a million distinct strings builds in linear
// time. The index is built on the first FindOrAdd: a loaded table that is
// only read (XOM to XML) never pays for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "util/TextIndex.h"

namespace quarvel {

class StringTable {
 public:
  StringTable();
  StringTable(const StringTable&) = delete;
  StringTable& operator=(const StringTable&) = delete;

  // Empties the table and adds entry 0, the empty text.
  void Reset();
  // Appends an entry without looking for an equal one (as the load does).
  // Text that is not well-formed UTF-8 is stored as the empty text.
  uint32_t Append(std::string_view utf8);
  // The number of the first entry equal to `utf8`, appending it when there is
  // none. The empty text, and text that is not well-formed UTF-8, give 0.
  uint32_t FindOrAdd(std::string_view utf8);
  // Entry `index`, or the empty text for 0 and numbers beyond the table.
  std::string_view Get(uint32_t index) const {
    return index < entries_.size() ? entries_[index] : std::string_view();
  }
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  // Entries 1 onward in the order the file lays their texts out: by UTF-16
  // code units (CompareTableStrings), equal texts in entry order.
  std::vector<uint32_t> EntriesInTableOrder() const;

 private:
  std::string_view Store(std::string_view text);
  void BuildIndex();
  // Where `text` stands in the index (made room for by the caller).
  TextIndex::Probe Find(std::string_view text, uint64_t hash) const;
  void GrowIndex();

  std::vector<std::string_view> entries_;
  TextIndex index_;  // no room until the first FindOrAdd; entry 0 is never indexed
  std::vector<std::unique_ptr<char[]>> blocks_;  // stable storage for the texts
  size_t block_used_ = 0;
  size_t block_size_ = 0;
};

// True when `s` is well-formed UTF-8 (no overlong forms, no surrogates, at
// most U+10FFFF).
bool IsWellFormedUtf8(std::string_view s);

// Orders two well-formed UTF-8 texts by their UTF-16 code units, the order in
// which the writer lays out the string data.
int CompareTableStrings(std::string_view a, std::string_view b);

}  // namespace quarvel
