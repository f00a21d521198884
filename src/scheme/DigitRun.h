// Decimal digits read eight at a time, from the bytes of one little-endian
// word: the float and integer list readers' inner step.
#pragma once

#include <cstdint>
#include <cstring>

namespace quarvel {

// The eight bytes at `p` (which must have eight readable bytes) less '0'
// in each: digits become 0..9.
inline uint64_t DigitLanes(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word - 0x3030303030303030ull;
}

// How many of the eight lanes, from the first, are digits (0..8). Lanes
// before the first that is not a digit are exact: a borrow or carry of the
// subtraction only moves to later bytes.
inline int LeadingDigitLanes(uint64_t lanes) {
  const uint64_t not_digit = (lanes | (lanes + 0x7676767676767676ull)) & 0x8080808080808080ull;
  return not_digit == 0 ? 8 : __builtin_ctzll(not_digit) / 8;
}

// The number written by eight digit lanes (each 0..9, the first the most
// significant): pairs, then fours, then all eight. For n < 8 digits, pass
// the lanes shifted left by 8 * (8 - n) bytes' worth of bits.
inline uint64_t EightDigitValue(uint64_t lanes) {
  lanes = (lanes * 10 + (lanes >> 8)) & 0x00FF00FF00FF00FFull;
  lanes = (lanes * 100 + (lanes >> 16)) & 0x0000FFFF0000FFFFull;
  return (lanes * 10000 + (lanes >> 32)) & 0xFFFFFFFFull;
}

}  // namespace quarvel
