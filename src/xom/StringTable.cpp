#include "xom/StringTable.h"

#include <algorithm>
#include <cstring>

namespace quarvel {

namespace {

constexpr size_t kBlockSize = 1 << 16;

// Decodes one UTF-8 sequence at s[i]; returns its code point and advances i,
// or returns -1 when the sequence is not well-formed.
int32_t DecodeUtf8(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  int32_t cp;
  int32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return -1;
  }
  if (s.size() - i < static_cast<size_t>(len)) return -1;
  for (int k = 1; k < len; ++k) {
    uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += static_cast<size_t>(len);
  return cp;
}

// The first UTF-16 code unit of a code point.
uint32_t LeadUnit(int32_t cp) {
  return cp < 0x10000 ? static_cast<uint32_t>(cp) : 0xD800u + ((static_cast<uint32_t>(cp) - 0x10000u) >> 10);
}

}  // namespace

bool IsWellFormedUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Runs of ASCII are the common case.
    if (static_cast<uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (DecodeUtf8(s, i) < 0) return false;
  }
  return true;
}

int CompareTableStrings(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code point order; UTF-16 order differs only where a
  // code point above U+FFFF (a surrogate pair, D800..DFFF) meets one in
  // E000..FFFF. So find the first differing byte, and decode only the code
  // points that hold it.
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  const uint8_t x = static_cast<uint8_t>(a[i]);
  const uint8_t y = static_cast<uint8_t>(b[i]);
  if (x < 0x80 && y < 0x80) return x < y ? -1 : 1;
  while (i > 0 && (static_cast<uint8_t>(a[i]) & 0xC0) == 0x80) --i;  // back to the code point's lead byte
  size_t j = i;
  const int32_t ca = DecodeUtf8(a, i);
  const int32_t cb = DecodeUtf8(b, j);
  if ((ca >= 0x10000) == (cb >= 0x10000)) return ca < cb ? -1 : 1;
  return LeadUnit(ca) < LeadUnit(cb) ? -1 : 1;
}

StringTable::StringTable() { Reset(); }

void StringTable::Reset() {
  entries_.clear();
  first_entry_.clear();
  blocks_.clear();
  block_used_ = block_size_ = 0;
  entries_.push_back(std::string_view());
  first_entry_.emplace(std::string_view(), 0);
}

std::string_view StringTable::Store(std::string_view text) {
  if (text.empty()) return {};
  if (block_size_ - block_used_ < text.size()) {
    size_t size = text.size() > kBlockSize ? text.size() : kBlockSize;
    blocks_.push_back(std::make_unique<char[]>(size));
    block_size_ = size;
    block_used_ = 0;
  }
  char* p = blocks_.back().get() + block_used_;
  std::memcpy(p, text.data(), text.size());
  block_used_ += text.size();
  return std::string_view(p, text.size());
}

uint32_t StringTable::Append(std::string_view utf8) {
  if (!IsWellFormedUtf8(utf8)) utf8 = {};
  std::string_view stored = Store(utf8);
  uint32_t index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(stored);
  first_entry_.try_emplace(stored, index);
  return index;
}

uint32_t StringTable::FindOrAdd(std::string_view utf8) {
  if (utf8.empty()) return 0;
  auto it = first_entry_.find(utf8);
  if (it != first_entry_.end()) return it->second;
  if (!IsWellFormedUtf8(utf8)) return 0;
  std::string_view stored = Store(utf8);
  uint32_t index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(stored);
  first_entry_.emplace(stored, index);
  return index;
}

}  // namespace quarvel
