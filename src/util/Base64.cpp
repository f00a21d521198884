// Base64 for raw byte lists in the archive.
//
// Both directions are table-driven and work over the whole buffer at once:
// the output is sized up front and filled through a pointer, so a block of
// pixel data of many megabytes costs one allocation and one pass.
//
// Decoding accepts text that was wrapped, indented or otherwise touched by a
// person: every character outside the alphabet and "=" is skipped wherever it
// stands. Four significant characters form a group; a "=" ends its group
// early (third place: one byte, fourth place: two bytes) and decoding goes on
// with the next group, so padded texts written one after the other decode one
// after the other. A final group of two or three characters gives the bytes
// it holds completely; nothing beyond the text is ever read.
#include "util/Base64.h"

#include "platform/LargeMemory.h"

#include <array>
#include <cstring>

namespace quarvel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kPad = 64;       // decode value of "="
constexpr uint8_t kSkipped = 0xFF;  // not in the alphabet and not "=": ignored

// Two output characters for every 12-bit value, so one group of three bytes
// takes two lookups.
struct PairTable {
  std::array<char, 2 * 4096> chars{};
  constexpr PairTable() {
    for (int v = 0; v < 4096; ++v) {
      chars[2 * v] = kAlphabet[v >> 6];
      chars[2 * v + 1] = kAlphabet[v & 63];
    }
  }
};
constexpr PairTable kPairs;

// Decode value of every byte: 0..63 for the alphabet, kPad for "=",
// kSkipped for everything else (blanks, line ends, bytes 128..255, ...).
struct DecodeTable {
  std::array<uint8_t, 256> value{};
  constexpr DecodeTable() {
    for (auto& v : value) v = kSkipped;
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    value['='] = kPad;
  }
};
constexpr DecodeTable kDecode;

// The four characters of a fast group pre-shifted into their places of the
// 24-bit group value; characters that are not alphabet characters set bit 31
// so one test after OR-ing the four rejects the whole group.
struct ShiftedTables {
  std::array<std::array<uint32_t, 256>, 4> t{};
  constexpr ShiftedTables() {
    for (int c = 0; c < 256; ++c) {
      uint8_t v = DecodeTable().value[c];
      for (int place = 0; place < 4; ++place)
        t[place][c] = v < 64 ? static_cast<uint32_t>(v) << (18 - 6 * place) : 0x80000000u;
    }
  }
};
constexpr ShiftedTables kShifted;

inline void EncodeGroup(const uint8_t* in, char* out) {
  uint32_t v = (static_cast<uint32_t>(in[0]) << 16) | (static_cast<uint32_t>(in[1]) << 8) | in[2];
  std::memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
  std::memcpy(out + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
}

inline void EncodeTwoGroups(const uint8_t* in, char* out) {
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = (v << 8) | in[k];  // big-endian: one load and a byte swap
  std::memcpy(out, &kPairs.chars[2 * ((v >> 52) & 0xFFF)], 2);
  std::memcpy(out + 2, &kPairs.chars[2 * ((v >> 40) & 0xFFF)], 2);
  std::memcpy(out + 4, &kPairs.chars[2 * ((v >> 28) & 0xFFF)], 2);
  std::memcpy(out + 6, &kPairs.chars[2 * ((v >> 16) & 0xFFF)], 2);
}

// One group of significant characters c[0..n) (n = 2..4; "=" allowed).
// Returns the number of bytes written. The value arithmetic with "=" as 64 in
// the first two places is kept as the format defines it; a "=" in the third
// or fourth place ends the group.
inline size_t DecodeGroup(const uint8_t* c, size_t n, uint8_t* out) {
  uint32_t v0 = c[0], v1 = c[1];
  out[0] = static_cast<uint8_t>((v0 << 2) | (v1 >> 4));
  if (n < 3 || c[2] == kPad) return 1;
  uint32_t v2 = c[2];
  out[1] = static_cast<uint8_t>((v1 << 4) | (v2 >> 2));
  if (n < 4 || c[3] == kPad) return 2;
  out[2] = static_cast<uint8_t>((v2 << 6) | c[3]);
  return 3;
}

}  // namespace

void Base64EncodeBytes(std::span<const uint8_t> bytes, std::string& out) {
  const size_t n = bytes.size();
  const size_t start = out.size();
  out.resize(start + 4 * ((n + 2) / 3));
  char* dst = out.data() + start;
  const uint8_t* src = bytes.data();

  size_t i = 0;
  // Two groups at a time from one eight-byte load (the last two bytes are
  // read, not used), while eight bytes remain.
  for (; i + 8 <= n; i += 6, dst += 8) EncodeTwoGroups(src + i, dst);
  for (; i + 3 <= n; i += 3, dst += 4) EncodeGroup(src + i, dst);

  const size_t rest = n - i;
  if (rest > 0) {
    uint8_t last[3] = {src[i], rest > 1 ? src[i + 1] : uint8_t{0}, 0};
    EncodeGroup(last, dst);
    dst[3] = '=';
    if (rest == 1) dst[2] = '=';
  }
}

std::string Base64EncodeBytes(std::span<const uint8_t> bytes) {
  std::string text;
  Base64EncodeBytes(bytes, text);
  return text;
}

void Base64DecodeText(std::string_view text, ByteBuffer& out) {
  const size_t start = out.size();
  const size_t most = start + Base64DecodedMost(text.size());
  ReserveLarge(out, most);
  out.resize(most);
  uint8_t* dst = out.data() + start;

  const auto* src = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;

  uint8_t group[4];
  size_t held = 0;  // significant characters of the group being gathered
  while (i < n) {
    // Fast path: four alphabet characters in a row, no group pending.
    if (held == 0) {
      while (i + 4 <= n) {
        uint32_t v = kShifted.t[0][src[i]] | kShifted.t[1][src[i + 1]] | kShifted.t[2][src[i + 2]] |
                     kShifted.t[3][src[i + 3]];
        if (v & 0x80000000u) break;
        dst[0] = static_cast<uint8_t>(v >> 16);
        dst[1] = static_cast<uint8_t>(v >> 8);
        dst[2] = static_cast<uint8_t>(v);
        dst += 3;
        i += 4;
      }
      if (i >= n) break;
    }
    // Slow path: one character at a time, skipping what is not significant.
    uint8_t v = kDecode.value[src[i++]];
    if (v == kSkipped) continue;
    group[held++] = v;
    if (held == 4) {
      dst += DecodeGroup(group, 4, dst);
      held = 0;
    }
  }
  if (held >= 2) dst += DecodeGroup(group, held, dst);

  out.resize(static_cast<size_t>(dst - out.data()));
}

}  // namespace quarvel
