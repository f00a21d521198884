// A small seeded generator, the tests' own (tests/support/Rng.h), so the
// benchmark inputs are the same bytes on every machine and every run.
#pragma once

#include <cstdint>

#include "support/Rng.h"

namespace quarvel::bench {

class Random {
 public:
  explicit Random(uint64_t seed) : rng_(seed) {}

  uint64_t Next() { return rng_.Next(); }

  // Uniform in [0, bound); bound > 0. The slight bias of the multiply-shift
  // reduction does not matter for test data.
  uint64_t Below(uint64_t bound) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * bound) >> 64);
  }

  // Uniform integer in [low, high].
  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(Below(static_cast<uint64_t>(high - low) + 1));
  }

  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  bool Chance(double probability) { return Unit() < probability; }

 private:
  test::Rng rng_;
};

}  // namespace quarvel::bench
