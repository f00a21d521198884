#include "xom/StringTable.h"

#include "util/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
  index_.Clear();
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
  // An empty view may hold no pointer.
  if (!text.empty()) std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), 8));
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

TextIndex::Probe StringTable::Find(std::string_view text, uint64_t hash) const {
  return index_.Find(text, hash, [this](uint32_t entry) { return entries_[entry]; });
}

void StringTable::GrowIndex() {
  index_.Grow(entries_.size(), [this](uint32_t entry) { return entries_[entry]; });
}

void StringTable::BuildIndex() {
  GrowIndex();
  for (uint32_t entry = 1; entry < entries_.size(); ++entry) {
    std::string_view text = entries_[entry];
    if (text.empty()) continue;
    const uint64_t hash = TextIndex::HashOf(text);
    const TextIndex::Probe probe = Find(text, hash);
    if (probe.number == 0) index_.Add(probe, hash, entry);  // else an earlier entry holds the text
  }
}

uint32_t StringTable::Append(std::string_view utf8) {
  if (!IsWellFormedUtf8(utf8)) utf8 = {};
  std::string_view stored = Store(utf8);
  uint32_t index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(stored);
  // Once the index exists it must follow every entry; before, BuildIndex
  // takes them all in order.
  if (index_.HasRoom() && !stored.empty()) {
    if (index_.FullForOneMore()) GrowIndex();
    const uint64_t hash = TextIndex::HashOf(stored);
    const TextIndex::Probe probe = Find(stored, hash);
    if (probe.number == 0) index_.Add(probe, hash, index);
  }
  return index;
}

uint32_t StringTable::FindOrAdd(std::string_view utf8) {
  if (utf8.empty()) return 0;
  if (!index_.HasRoom()) BuildIndex();
  const uint64_t hash = TextIndex::HashOf(utf8);
  TextIndex::Probe probe = Find(utf8, hash);
  if (probe.number != 0) return probe.number;
  if (!IsWellFormedUtf8(utf8)) return 0;
  if (index_.FullForOneMore()) {
    GrowIndex();
    probe = Find(utf8, hash);
  }
  std::string_view stored = Store(utf8);
  uint32_t index = static_cast<uint32_t>(entries_.size());
  entries_.push_back(stored);
  index_.Add(probe, hash, index);
  return index;
}

}  // namespace quarvel
