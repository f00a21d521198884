// Appending little-endian values and varints to a growable byte buffer (the
// encoder's output stream, the XOM writer's work area).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/LargeMemory.h"

namespace quarvel {

using ByteBuffer = std::vector<uint8_t, LargeRoomAllocator<uint8_t>>;

inline void AppendU8(ByteBuffer& out, uint8_t v) { out.push_back(v); }
inline void AppendU16(ByteBuffer& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendU32(ByteBuffer& out, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  out.insert(out.end(), b, b + 4);
}
inline void AppendF32(ByteBuffer& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  AppendU32(out, bits);
}
inline void AppendBytes(ByteBuffer& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
inline void AppendBytes(ByteBuffer& out, std::string_view s) { AppendBytes(out, s.data(), s.size()); }

// Variable-length number: 7 bits per byte, least significant group first, bit
// 7 set on every byte that another follows. The writer has no length limit;
// readers take at most 4 bytes, so stored values must stay below 2^28.
inline void WriteVarInt(ByteBuffer& out, uint32_t v) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(b);
  } while (v);
}

// Overwrites 4 bytes at `pos` (which must lie inside `out`).
inline void PutU32At(ByteBuffer& out, size_t pos, uint32_t v) {
  out[pos] = static_cast<uint8_t>(v);
  out[pos + 1] = static_cast<uint8_t>(v >> 8);
  out[pos + 2] = static_cast<uint8_t>(v >> 16);
  out[pos + 3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace quarvel
