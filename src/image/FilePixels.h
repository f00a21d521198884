// Pixels as TGA and DDS files store them: the bytes of the pixel value in
// memory order (blue, green, red and, for 32 bits, alpha). Shared by the two
// readers and writers; internal to the image code.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/Bitmap32.h"
#include "util/ByteReader.h"
#include "util/ByteWriter.h"

namespace quarvel::file_pixels {

// Reads `count` pixels of `bytes_per_pixel` (3 or 4) bytes into `row`, in
// one bounds check; a 24-bit pixel gets alpha 255. The loaders check that
// the file holds all its pixels before they read any.
inline void ReadRow(ByteReader& in, uint32_t* row, size_t count, int32_t bytes_per_pixel) {
  const uint8_t* src = in.Bytes(count * static_cast<size_t>(bytes_per_pixel)).data();
  if (bytes_per_pixel == 4) {
    for (size_t x = 0; x < count; ++x, src += 4)
      row[x] = uint32_t{src[0]} | (uint32_t{src[1]} << 8) | (uint32_t{src[2]} << 16) | (uint32_t{src[3]} << 24);
  } else {
    for (size_t x = 0; x < count; ++x, src += 3)
      row[x] = uint32_t{src[0]} | (uint32_t{src[1]} << 8) | (uint32_t{src[2]} << 16) | 0xFF000000u;
  }
}

// Appends the first `bytes_per_pixel` bytes of each pixel of the row.
inline void WriteRow(ByteBuffer& out, const uint32_t* row, size_t count, int32_t bytes_per_pixel) {
  const size_t start = out.size();
  out.resize(start + count * static_cast<size_t>(bytes_per_pixel));
  uint8_t* dst = out.data() + start;
  for (size_t x = 0; x < count; ++x, dst += bytes_per_pixel) {
    const uint32_t p = row[x];
    dst[0] = static_cast<uint8_t>(p);
    dst[1] = static_cast<uint8_t>(p >> 8);
    dst[2] = static_cast<uint8_t>(p >> 16);
    if (bytes_per_pixel == 4) dst[3] = static_cast<uint8_t>(p >> 24);
  }
}

// Bytes per pixel of a TGA or DDS file written at `bits_per_pixel`.
inline int32_t FileBytesPerPixel(int32_t bits_per_pixel) {
  if (bits_per_pixel != 24 && bits_per_pixel != 32)
    throw std::invalid_argument("picture files are written with 24 or 32 bits per pixel");
  return bits_per_pixel / 8;
}

}  // namespace quarvel::file_pixels
