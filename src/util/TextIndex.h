// An index from texts to the numbers of the entries that hold them, for a
// table that keeps its texts itself: the string table (a text to its first
// entry) and the encoder's containers (an id to its first position).
//
// Open addressing with linear probing over a power-of-two array of 64-bit
// slots, kept at most half full so probes stay short. A slot holds the upper
// half of the text's hash beside the entry number, so a probe reads a text
// only when the hash halves agree. Entry numbers start at 1: a slot of 0 is
// free. The index keeps no texts: a call that must read one takes `text_of`,
// which gives the text of an entry number, so the owner's storage is read
// where it is and no text is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/LargeMemory.h"

namespace quarvel {

class TextIndex {
 public:
  // Where a text stands, or the free slot where it would go.
  struct Probe {
    size_t slot = 0;
    uint32_t number = 0;  // the entry holding the text; 0 when none does
  };

  // The hash Find and Add take. The upper half tells texts apart in a slot,
  // the lower half picks the slot.
  static uint64_t HashOf(std::string_view text) {
    const uint64_t hash = std::hash<std::string_view>{}(text);
    return (hash >> 32) == 0 ? hash | (uint64_t{1} << 32) : hash;  // no slot of an entry looks free
  }

  // False until the first Grow: Find needs room made first.
  bool HasRoom() const { return !slots_.empty(); }
  // True when one more entry would make the index more than half full.
  bool FullForOneMore() const { return 2 * (count_ + 1) > slots_.size(); }
  size_t Count() const { return count_; }

  // The entry holding `text` (whose hash is `hash`), or the free slot for it.
  template <typename TextOf>
  Probe Find(std::string_view text, uint64_t hash, const TextOf& text_of) const {
    const size_t mask = slots_.size() - 1;
    const uint64_t fragment = hash & kFragment;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const uint64_t slot = slots_[i];
      if (slot == 0) return Probe{i, 0};
      const uint32_t number = static_cast<uint32_t>(slot & kNumber);
      if ((slot & kFragment) == fragment && text_of(number) == text) return Probe{i, number};
    }
  }

  // Puts entry `number` (not 0) into the free slot a Find since the last
  // Grow returned for the text of `hash`.
  void Add(const Probe& free, uint64_t hash, uint32_t number) {
    slots_[free.slot] = (hash & kFragment) | number;
    ++count_;
  }

  // Makes room for `entries` entries in all, at least doubling the room
  // there is, and puts the entries indexed so far in their new slots.
  template <typename TextOf>
  void Grow(size_t entries, const TextOf& text_of) {
    size_t capacity = slots_.size() * 2 > kLeastSlots ? slots_.size() * 2 : kLeastSlots;
    while (capacity < entries * 2) capacity *= 2;
    std::vector<uint64_t> old;
    ReserveLarge(old, capacity);
    old.resize(capacity, 0);
    old.swap(slots_);
    const size_t mask = capacity - 1;
    for (uint64_t slot : old) {
      if (slot == 0) continue;
      size_t i = HashOf(text_of(static_cast<uint32_t>(slot & kNumber))) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  // Forgets every entry and the room made.
  void Clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  static constexpr uint64_t kNumber = 0xFFFFFFFF;
  static constexpr uint64_t kFragment = ~kNumber;
  static constexpr size_t kLeastSlots = 16;

  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

}  // namespace quarvel
