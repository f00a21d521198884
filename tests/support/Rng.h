// A small seeded random source for generated test cases: xoshiro256**
// seeded through splitmix64, with its own range and shuffle helpers. The
// standard library's distributions and std::shuffle are not used: their
// results differ between standard libraries, and a seed must name the same
// case everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

namespace quarvel::test {

inline uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

class Rng {
 public:
  explicit Rng(uint64_t seed) {
    for (uint64_t& s : s_) s = SplitMix64(seed);
  }

  uint64_t Next() {
    const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  uint32_t Bits32() { return static_cast<uint32_t>(Next() >> 32); }

  // 0 .. n-1 (0 when n is 0), by multiply-and-shift: no modulo bias worth
  // caring about for the small ranges used here.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) * n >> 32); }
  // lo .. hi inclusive.
  int32_t Range(int32_t lo, int32_t hi) {
    return static_cast<int32_t>(static_cast<int64_t>(lo) + Below(static_cast<uint32_t>(hi - lo + 1)));
  }
  bool Percent(uint32_t p) { return Below(100) < p; }

  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }
  template <typename T>
  T Pick(std::initializer_list<T> items) {
    return items.begin()[Below(static_cast<uint32_t>(items.size()))];
  }

  // Fisher-Yates.
  template <typename T>
  void Shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[Below(static_cast<uint32_t>(i))]);
  }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t s_[4];
};

// The seed of case `number` of a run seeded with `seed`: every case can be
// generated on its own.
inline uint64_t CaseSeed(uint64_t seed, uint64_t number) {
  uint64_t state = seed ^ (number * 0xD1B54A32D192ED03ULL);
  return SplitMix64(state);
}

}  // namespace quarvel::test
