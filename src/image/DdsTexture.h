// DDS files of a texture in its own stored form, beside the pixel pictures
// of TBitmap32: the levels go into the file as they are stored, rows
// reversed (DDS files store the top row first), and come back the same way,
// so nothing is compressed again.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "image/Bitmap32.h"
#include "image/TextureFormat.h"
#include "util/ByteWriter.h"

namespace quarvel {

// Appends the DDS file of a texture: `stored` is its chain, `bitmap` the
// same chain decoded (every level). Formats 0 and 1 are written as
// TBitmap32::SaveToDds writes them. A block level whose height has no
// top-first block order (see HasTopFirstOrder) is compressed again from its
// pixels; false then, and the caller keeps the stored bytes in the file.
bool SaveTextureDds(const TextureFormat& format, const TBitmap32& bitmap, std::span<const uint8_t> stored,
                    ByteBuffer& out);

// The levels of a DDS file that stores them as `format` does (same layout,
// bytes and channel masks; DXT1 and DXT3 also through the DX10 header), in
// file order, each still top row first; empty for any other file. Throws as
// LoadFromDds does for a file that is cut off.
std::optional<std::vector<std::span<const uint8_t>>> DdsTextureLevels(std::span<const uint8_t> file,
                                                                      const TextureFormat& format);

}  // namespace quarvel
