// The image formats whose pixel data become pictures, and how those data lie
// inside an image container. Every layout fact of the stored textures lives
// here, so a game that stores one otherwise needs one change.
//
// A texture is its levels one after the other, top level first, sizes by the
// mip chain rule (see TBitmap32). Within a level the rows run from the BOTTOM
// of the picture to the top, each row left to right. Block formats (DXT1,
// DXT3) store 4 x 4 blocks the same way: the first row of blocks is the
// bottom of the picture, and inside each block the first line is the bottom
// one. A level of w x h pixels takes w·h·(bytes per pixel) bytes, or
// ⌈w/4⌉·⌈h/4⌉ blocks of 8 (DXT1) or 16 (DXT3) bytes.
//
// Pixels of a picture are 0xAARRGGBB with row 0 at the top, as in TBitmap32.
// Narrow channels widen by repeating their high bits (5-bit v gives
// v << 3 | v >> 2), so rounding back to the stored depth gives v again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "image/Bitmap32.h"
#include "util/ByteWriter.h"

namespace quarvel {

enum class TextureLayout : uint8_t {
  Rgb8,      // 0: bytes red, green, blue
  Rgba8,     // 1: bytes red, green, blue, alpha
  Rgbx8,     // 2: bytes red, green, blue and an unused X byte
  Xrgb1555,  // 3: 16 bits little-endian: bit 15 unused, red 14-10, green 9-5, blue 4-0
  Argb1555,  // 4: as 3, bit 15 alpha (0 or 255)
  Rgb565,    // 5: 16 bits little-endian: red 15-11, green 10-5, blue 4-0
  Alpha8,    // 6: one alpha byte, shown as grey
  Dxt1,      // 9: BC1 blocks, with the 1-bit alpha mode
  Dxt3,      // 10: BC2 blocks, 4-bit explicit alpha
};

struct TextureFormat {
  int64_t number;          // the image's "Format" value
  TextureLayout layout;
  uint32_t unit_bytes;     // bytes per pixel, or per 4 x 4 block
  bool blocks;             // stored as 4 x 4 blocks
  bool alpha;              // the picture has an alpha channel worth keeping
  // Pixels back to stored bytes gives the stored bytes for every texture
  // (false: an unused X part, or a lossy block compression).
  bool exact;
};

// Indexed by nothing: looked up by number. Formats 7, 8 (palettes), 11-22
// (the Ngc forms of another console) and 23-25 have no picture form.
inline constexpr std::array<TextureFormat, 9> kTextureFormats = {{
    {0, TextureLayout::Rgb8, 3, false, false, true},
    {1, TextureLayout::Rgba8, 4, false, true, true},
    {2, TextureLayout::Rgbx8, 4, false, false, false},
    {3, TextureLayout::Xrgb1555, 2, false, false, false},
    {4, TextureLayout::Argb1555, 2, false, true, true},
    {5, TextureLayout::Rgb565, 2, false, false, true},
    {6, TextureLayout::Alpha8, 1, false, false, true},
    {9, TextureLayout::Dxt1, 8, true, true, false},
    {10, TextureLayout::Dxt3, 16, true, true, false},
}};

constexpr bool TextureTableInOrder() {
  for (size_t i = 0; i < kTextureFormats.size(); ++i) {
    const TextureFormat& f = kTextureFormats[i];
    if (static_cast<size_t>(f.layout) != i) return false;
    if (i > 0 && f.number <= kTextureFormats[i - 1].number) return false;
    if (f.blocks != (f.unit_bytes == 8 || f.unit_bytes == 16)) return false;
  }
  return true;
}
static_assert(TextureTableInOrder(), "one row per layout, in layout order, by rising number; blocks of 8 or 16 bytes");

// The picture form of image format `number`; null for formats without one.
const TextureFormat* FindTextureFormat(int64_t number);

// Bytes of one level of `size`.
uint64_t LevelBytes(const TextureFormat& format, TLevelSize size);
// Bytes of a chain of `levels` levels (below 1 counts as 1); empty when the
// sizes are not positive or the count does not fit 64 bits.
std::optional<uint64_t> ChainBytes(const TextureFormat& format, int32_t width, int32_t height, int32_t levels);

// Stored level -> pixels (row 0 at the top). `stored` holds LevelBytes.
void DecodeLevel(const TextureFormat& format, std::span<const uint8_t> stored, TLevelSize size, uint32_t* pixels);

// How hard block compression tries: Best for a picture someone changed
// (libsquish's iterative cluster fit), Fast for a preview the texture's
// kept bytes stand behind.
enum class Compression : uint8_t { Best, Fast };

// What encoding a level did that the user should hear of.
struct EncodeNotes {
  bool compressed_again = false;  // blocks were compressed from pixels
  uint64_t alpha_rounded = 0;   // A1 pixels whose alpha was neither 0 nor 255
};

// Pixels (row 0 at the top) -> one stored level, appended to `out`. Channels
// round to the stored depth; an unused X part is written as ones; A8 takes
// the alpha of a picture with transparency, else the grey (luma) of its colour.
void EncodeLevel(const TextureFormat& format, const uint32_t* pixels, TLevelSize size, ByteBuffer& out,
                 Compression compression, EncodeNotes& notes);

// The whole chain: bitmap := the `levels` levels in `stored` (which holds
// ChainBytes of them).
void DecodeTexture(const TextureFormat& format, std::span<const uint8_t> stored, int32_t width, int32_t height,
                   int32_t levels, TBitmap32& bitmap);
// Every level of `bitmap`, appended in the stored layout.
void EncodeTexture(const TextureFormat& format, const TBitmap32& bitmap, ByteBuffer& out, Compression compression,
                   EncodeNotes& notes);

// Files that store levels top row first (DDS) take a stored level with its
// rows reversed; for blocks that means the rows of blocks reversed and the
// used lines inside each block reversed, which exists only for heights of 1,
// 2 or a multiple of 4.
bool HasTopFirstOrder(const TextureFormat& format, TLevelSize size);
// Reverses the rows of a level in place, stored order <-> top-first order
// (it is its own inverse). Needs HasTopFirstOrder.
void ReverseRows(const TextureFormat& format, std::span<uint8_t> level, TLevelSize size);

}  // namespace quarvel
