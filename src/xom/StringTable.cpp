#include "xom/StringTable.h"

#include "util/LargeMemory.h"
#include "util/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace quarvel {

namespace {

constexpr size_t kBlockSize = 1 << 16;

// The code point of the UTF-8 sequence at s[i], or -1 when it is none.
int32_t CodePointAt(std::string_view s, size_t i) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const std::optional<Utf8Char> c = DecodeUtf8(bytes + i, bytes + s.size());
  return c ? static_cast<int32_t>(c->code) : -1;
}

// The first UTF-16 code unit of a code point.
uint32_t LeadUnit(int32_t cp) {
  return cp < 0x10000 ? static_cast<uint32_t>(cp) : 0xD800u + ((static_cast<uint32_t>(cp) - 0x10000u) >> 10);
}

}  // namespace

bool IsWellFormedUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Runs of ASCII are the common case.
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const std::optional<Utf8Char> c = DecodeUtf8(p, end);
    if (!c) return false;
    p += c->length;
  }
  return true;
}

namespace {

static_assert(std::endian::native == std::endian::little, "CommonPrefix reads words as little-endian");

// The length of the common prefix of a and b, eight bytes at a time.
size_t CommonPrefix(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  for (; common - i >= 8; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return i + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;  // little-endian
  }
  while (i < common && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

int CompareTableStrings(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code point order; UTF-16 order differs only where a
  // code point above U+FFFF (a surrogate pair, D800..DFFF) meets one in
  // E000..FFFF. So find the first differing byte, and decode only the code
  // points that hold it.
  const size_t common = std::min(a.size(), b.size());
  size_t i = CommonPrefix(a, b);
  if (i == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  const uint8_t x = static_cast<uint8_t>(a[i]);
  const uint8_t y = static_cast<uint8_t>(b[i]);
  if (x < 0x80 && y < 0x80) return x < y ? -1 : 1;
  while (i > 0 && (static_cast<uint8_t>(a[i]) & 0xC0) == 0x80) --i;  // back to the code point's lead byte
  const int32_t ca = CodePointAt(a, i);
  const int32_t cb = CodePointAt(b, i);
  if ((ca >= 0x10000) == (cb >= 0x10000)) return ca < cb ? -1 : 1;
  return LeadUnit(ca) < LeadUnit(cb) ? -1 : 1;
}

StringTable::StringTable() { Reset(); }

void StringTable::Reset() {
  entries_.clear();
  slots_.clear();
  indexed_ = 0;
  blocks_.clear();
  block_used_ = block_size_ = 0;
  entries_.push_back(std::string_view());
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

namespace {

// The first eight bytes of a text as a big-endian number, for sorting: a
// smaller key means an earlier text, equal keys need the full comparison.
// UTF-8 byte order is UTF-16 order but for the lead bytes EE and EF
// (U+E000..U+FFFF), which come after F0..F4 (surrogate pairs) in UTF-16; the
// key moves them there. At the first byte where two texts differ, both stand
// at the same place of a UTF-8 sequence, so comparing those bytes decides.
uint64_t TableOrderKey(std::string_view text) {
  uint8_t bytes[8] = {};
  if (!text.empty()) std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), 8));  // an empty view may hold no pointer
  uint64_t key = 0;
  for (uint8_t b : bytes) {
    if (b >= 0xEE) b = b >= 0xF0 ? static_cast<uint8_t>(b - 2) : static_cast<uint8_t>(b + 5);
    key = key << 8 | b;
  }
  return key;
}

}  // namespace

std::vector<uint32_t> StringTable::EntriesInTableOrder() const {
  struct Keyed {
    uint64_t key;
    uint32_t entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries_.size());
  for (uint32_t entry = 1; entry < entries_.size(); ++entry) keyed.push_back({TableOrderKey(entries_[entry]), entry});
  std::sort(keyed.begin(), keyed.end(), [this](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    const int order = CompareTableStrings(entries_[a.entry], entries_[b.entry]);
    return order != 0 ? order < 0 : a.entry < b.entry;
  });
  std::vector<uint32_t> order(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].entry;
  return order;
}

uint64_t StringTable::HashOf(std::string_view text) {
  // The upper half tells texts apart in a slot; the lower half picks the slot.
  // A hash whose upper half is 0 gets 1 there, so no slot of a real entry
  // looks free.
  uint64_t hash = std::hash<std::string_view>{}(text);
  return (hash >> 32) == 0 ? hash | (uint64_t{1} << 32) : hash;
}

size_t StringTable::SlotOf(std::string_view text, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t fragment = hash & ~uint64_t{0xFFFFFFFF};
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0) return i;
    if ((slot & ~uint64_t{0xFFFFFFFF}) == fragment && entries_[slot & 0xFFFFFFFF] == text) return i;
  }
}

void StringTable::Grow() {
  // Half full at most, so probes stay short.
  size_t capacity = std::max<size_t>(slots_.size() * 2, 64);
  while (capacity < entries_.size() * 2) capacity *= 2;
  std::vector<uint64_t> old;
  ReserveLarge(old, capacity);
  old.resize(capacity, 0);
  old.swap(slots_);
  for (uint64_t slot : old) {
    if (slot == 0) continue;
    const size_t mask = slots_.size() - 1;
    size_t i = HashOf(entries_[slot & 0xFFFFFFFF]) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void StringTable::BuildIndex() {
  Grow();
  for (uint32_t index = 1; index < entries_.size(); ++index) {
    std::string_view text = entries_[index];
    if (text.empty()) continue;
    const uint64_t hash = HashOf(text);
    const size_t i = SlotOf(text, hash);
    if (slots_[i] != 0) continue;  // an earlier entry holds the text
    slots_[i] = (hash & ~uint64_t{0xFFFFFFFF}) | index;
    ++indexed_;
  }
}

uint32_t StringTable::Append(std::string_view utf8) {
  if (!IsWellFormedUtf8(utf8)) utf8 = {};
  std::string_view stored = Store(utf8);
  uint32_t index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(stored);
  // Once the index exists it must follow every entry; before, BuildIndex
  // takes them all in order.
  if (!slots_.empty() && !stored.empty()) {
    if (2 * (indexed_ + 1) > slots_.size()) Grow();
    const uint64_t hash = HashOf(stored);
    const size_t i = SlotOf(stored, hash);
    if (slots_[i] == 0) {
      slots_[i] = (hash & ~uint64_t{0xFFFFFFFF}) | index;
      ++indexed_;
    }
  }
  return index;
}

uint32_t StringTable::FindOrAdd(std::string_view utf8) {
  if (utf8.empty()) return 0;
  if (slots_.empty()) BuildIndex();
  const uint64_t hash = HashOf(utf8);
  size_t i = SlotOf(utf8, hash);
  if (slots_[i] != 0) return static_cast<uint32_t>(slots_[i] & 0xFFFFFFFF);
  if (!IsWellFormedUtf8(utf8)) return 0;
  if (2 * (indexed_ + 1) > slots_.size()) {
    Grow();
    i = SlotOf(utf8, hash);
  }
  std::string_view stored = Store(utf8);
  uint32_t index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(stored);
  slots_[i] = (hash & ~uint64_t{0xFFFFFFFF}) | index;
  ++indexed_;
  return index;
}

}  // namespace quarvel
