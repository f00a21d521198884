// The stored bytes a picture file keeps when its pixels alone cannot give
// them back: DXT blocks (no compressor rebuilds the same blocks from pixels),
// an unused X part that is not all ones, mip levels that the box filter
// would not make again, and the block levels a DDS cannot store top row
// first. With them goes a digest of the pixels the file shows; when a
// picture comes back with the same pixels, the kept bytes are taken, so an
// unchanged picture converts back to the texture's exact bytes.
//
// Image editors drop data they do not know when they save: a picture saved
// again, even unchanged, then converts like an edited one.
//
// The record, little-endian, the same inside every kind of picture file:
//   "QVTX", version (1 byte, 1), format number (1), first kept level (1),
//   level count (1), width (4), height (4), pixel digest (8), byte count (8),
//   the stored bytes of the levels from the first kept level on.
// PNG files hold it in a private chunk "qvTX" before IEND; TGA files in the
// developer area of a TGA 2.0 footer; DDS files after the last level.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "image/Bitmap32.h"
#include "image/TextureFormat.h"
#include "util/ByteWriter.h"

namespace quarvel {

struct KeptTexture {
  int64_t format = 0;
  int32_t first_level = 0;  // levels before it come back from the picture's pixels
  int32_t levels = 1;
  int32_t width = 0;
  int32_t height = 0;
  uint64_t digest = 0;
  std::span<const uint8_t> bytes;  // the stored levels from first_level on

  // True when the record is for a texture of this format, size and chain.
  bool Fits(const TextureFormat& texture, int64_t texture_width, int64_t texture_height, int32_t chain_levels) const;
};

// The digest of the pixels of every level of `bitmap` (zlib's CRC-32 and
// Adler-32 over the pixels' bytes, side by side).
uint64_t PixelDigest(const TBitmap32& bitmap);

ByteBuffer KeptRecord(const KeptTexture& kept);
// The record at the start of `bytes`; empty when there is none or it is
// damaged or of another version (the picture then counts as edited).
std::optional<KeptTexture> ReadKeptRecord(std::span<const uint8_t> bytes);

// Where each kind of picture file holds the record. Add* appends it to a
// file the program just wrote; Find* returns the record's bytes, if any.
void AddKeptToPng(ByteBuffer& png, std::span<const uint8_t> record);
std::optional<std::span<const uint8_t>> FindKeptInPng(std::span<const uint8_t> file);
void AddKeptToTga(ByteBuffer& tga, std::span<const uint8_t> record);
std::optional<std::span<const uint8_t>> FindKeptInTga(std::span<const uint8_t> file);
void AddKeptToDds(ByteBuffer& dds, std::span<const uint8_t> record);
std::optional<std::span<const uint8_t>> FindKeptInDds(std::span<const uint8_t> file);

// The record of a picture file of `kind` (png, tga, dds), read and checked.
std::optional<KeptTexture> FindKept(std::string_view kind, std::span<const uint8_t> file);
// Appends the record to a picture file of `kind`.
void AddKept(std::string_view kind, ByteBuffer& file, const KeptTexture& kept);

}  // namespace quarvel
