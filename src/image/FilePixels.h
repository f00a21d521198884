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

// Reads one pixel of `bytes_per_pixel` (3 or 4) bytes. A file that ends inside
// the pixel gives what it has: the missing bytes stay zero. A 24-bit pixel
// gets alpha 255.
inline uint32_t Read(ByteReader& in, int32_t bytes_per_pixel) {
  const size_t available = std::min<size_t>(static_cast<size_t>(bytes_per_pixel), in.Remaining());
  const uint8_t* src = in.Bytes(available).data();
  uint32_t pixel = 0;
  for (size_t i = 0; i < available; ++i) pixel |= uint32_t{src[i]} << (8 * i);
  if (bytes_per_pixel == 3) pixel |= 0xFF000000u;
  return pixel;
}

// A damaged header can claim a picture far larger than its file could ever
// describe; filling such a picture with zeros would cost time and memory for
// nothing. A file counts as unreadable when its pixel count exceeds sixteen
// times what its bytes can describe (plus a small allowance): a file cut
// short somewhere still loads with its missing pixels zero.
inline bool FileCanDescribe(uint64_t pixels, uint64_t describable_pixels) {
  return pixels <= 16 * describable_pixels + 65536;
}

// Reads `count` pixels into `row`; the common case of a whole row present in
// the file takes one bounds check.
inline void ReadRow(ByteReader& in, uint32_t* row, size_t count, int32_t bytes_per_pixel) {
  const size_t row_bytes = count * static_cast<size_t>(bytes_per_pixel);
  if (in.AtEnd()) {  // past the end of a short file: colour bytes zero
    std::fill(row, row + count, bytes_per_pixel == 3 ? 0xFF000000u : 0u);
    return;
  }
  if (!in.Has(row_bytes)) {
    for (size_t x = 0; x < count; ++x) row[x] = Read(in, bytes_per_pixel);
    return;
  }
  const uint8_t* src = in.Bytes(row_bytes).data();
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
