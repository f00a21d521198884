/*
 * Converts stored texture levels to 0xAARRGGBB pictures and back, and flips stored levels without
 * decoding them. DecodeTexture and EncodeTexture walk the levels in order and hand each to
 * DecodeLevel or EncodeLevel, which split on format.blocks: 4 x 4 blocks go through libsquish,
 * other formats through a per-pixel loop built for one layout. Both paths turn the rows over,
 * since stored rows start at the bottom of the picture. LevelBytes gives the size of a level, and
 * the offsets, buffer growth and length checks rest on it.
 */
#include "image/TextureFormat.h"

#include <squish.h>

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace quarvel {

namespace {

// ---- Channels ----

constexpr uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// Six-bit form: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130, which Narrow with max 63 takes
// back to 32.
constexpr uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }
// Rounds an 8-bit channel to the nearest of `max` + 1 levels.
constexpr uint32_t Narrow(uint32_t c, uint32_t max) { return (c * max + 127) / 255; }

constexpr uint32_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
constexpr uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
constexpr uint32_t Blue(uint32_t p) { return p & 0xFF; }
constexpr uint32_t Alpha(uint32_t p) { return p >> 24; }
// Nothing is masked here, so each argument must already fit 8 bits; a larger one would spill into
// the channel above it.
constexpr uint32_t Pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Grey as editors make it from colour (Rec. 601 luma); exact for grey.
constexpr uint32_t Luma(uint32_t p) { return (299 * Red(p) + 587 * Green(p) + 114 * Blue(p) + 500) / 1000; }

// Built byte by byte, so the result depends neither on the machine's byte order nor on the
// alignment of p.
constexpr uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t DecodePixel(TextureLayout layout, const uint8_t* p) {
  switch (layout) {
    case TextureLayout::Rgb8:
    case TextureLayout::Rgbx8: return Pixel(p[0], p[1], p[2], 255);
    case TextureLayout::Rgba8: return Pixel(p[0], p[1], p[2], p[3]);
    case TextureLayout::Xrgb1555:
    case TextureLayout::Argb1555: {
      const uint32_t v = Load16(p);
      // The || binds before the ?:, so Xrgb1555 is opaque whatever bit 15 holds, while Argb1555
      // takes 255 or 0 from it.
      const uint32_t alpha = layout == TextureLayout::Xrgb1555 || (v & 0x8000) ? 255 : 0;
      return Pixel(Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31), alpha);
    }
    case TextureLayout::Rgb565: {
      const uint32_t v = Load16(p);
      // Red needs no mask: v comes from 16 bits, so v >> 11 is at most 31.
      return Pixel(Widen5(v >> 11), Widen6((v >> 5) & 63), Widen5(v & 31), 255);
    }
    // The stored byte becomes an opaque grey. Encoding such a level finds no transparency and
    // takes Luma, whose weights add up to 1000, so the same byte comes back.
    case TextureLayout::Alpha8: return Pixel(p[0], p[0], p[0], 255);
    case TextureLayout::Dxt1:
    case TextureLayout::Dxt3: break;
  }
  throw std::logic_error("block formats are not decoded pixel by pixel");
}

void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Red 255, green 128, blue 0 narrow to 31, 16 and 0, giving 0x7C00 | 0x0200 = 0x7E00. Bit 15 is
// left clear for the caller to set.
uint32_t To555(uint32_t p) { return (Narrow(Red(p), 31) << 10) | (Narrow(Green(p), 31) << 5) | Narrow(Blue(p), 31); }

// `alpha8_from_alpha`: the level has transparency, so A8 keeps its alpha.
inline void EncodePixel(TextureLayout layout, uint32_t p, uint8_t* out, bool alpha8_from_alpha, EncodeNotes& notes) {
  switch (layout) {
    case TextureLayout::Rgb8:
    case TextureLayout::Rgba8:
    case TextureLayout::Rgbx8:
      out[0] = static_cast<uint8_t>(Red(p));
      out[1] = static_cast<uint8_t>(Green(p));
      out[2] = static_cast<uint8_t>(Blue(p));
      if (layout == TextureLayout::Rgba8) out[3] = static_cast<uint8_t>(Alpha(p));
      if (layout == TextureLayout::Rgbx8) out[3] = 0xFF;
      return;
    case TextureLayout::Xrgb1555: return Store16(out, 0x8000 | To555(p));
    case TextureLayout::Argb1555:
      // Counted before the rounding below hides it: alpha 127 is stored as 0 and 128 as 255. The
      // colour is stored even when the pixel becomes transparent.
      if (Alpha(p) != 0 && Alpha(p) != 255) ++notes.alpha_rounded;
      return Store16(out, (Alpha(p) >= 128 ? 0x8000 : 0) | To555(p));
    case TextureLayout::Rgb565:
      return Store16(out, (Narrow(Red(p), 31) << 11) | (Narrow(Green(p), 63) << 5) | Narrow(Blue(p), 31));
    case TextureLayout::Alpha8: out[0] = static_cast<uint8_t>(alpha8_from_alpha ? Alpha(p) : Luma(p)); return;
    case TextureLayout::Dxt1:
    case TextureLayout::Dxt3: break;
  }
  throw std::logic_error("block formats are not encoded pixel by pixel");
}

// The layout's value serves as a row number in the table; the static_assert on TextureTableInOrder
// is what keeps the two in step.
constexpr size_t UnitBytes(TextureLayout layout) { return kTextureFormats[static_cast<size_t>(layout)].unit_bytes; }

// Calls body(layout) with the layout as a compile-time constant, so the
// per-pixel switch folds away inside the body's loops.
template <typename Body>
void WithPixelLayout(TextureLayout layout, Body body) {
  // Each case passes an argument of a different type, so body is instantiated once per layout.
  // Callers must branch off block formats first, or this throws.
  switch (layout) {
    case TextureLayout::Rgb8: return body(std::integral_constant<TextureLayout, TextureLayout::Rgb8>());
    case TextureLayout::Rgba8: return body(std::integral_constant<TextureLayout, TextureLayout::Rgba8>());
    case TextureLayout::Rgbx8: return body(std::integral_constant<TextureLayout, TextureLayout::Rgbx8>());
    case TextureLayout::Xrgb1555: return body(std::integral_constant<TextureLayout, TextureLayout::Xrgb1555>());
    case TextureLayout::Argb1555: return body(std::integral_constant<TextureLayout, TextureLayout::Argb1555>());
    case TextureLayout::Rgb565: return body(std::integral_constant<TextureLayout, TextureLayout::Rgb565>());
    case TextureLayout::Alpha8: return body(std::integral_constant<TextureLayout, TextureLayout::Alpha8>());
    case TextureLayout::Dxt1:
    case TextureLayout::Dxt3: break;
  }
  throw std::logic_error("block formats have no pixel layout");
}

// ---- Blocks ----

int SquishFormat(TextureLayout layout) { return layout == TextureLayout::Dxt1 ? squish::kDxt1 : squish::kDxt3; }

// Rounds up: side 4 gives 1 block, side 5 gives 2. The cast comes before the + 3 so that a side
// near the int32_t limit does not overflow.
size_t BlocksAcross(int32_t side) { return (static_cast<size_t>(side) + 3) / 4; }

// Calls visit(block bytes, x, y of the block's first stored pixel) for each
// block; line l of a block is stored row y + l, picture row h - 1 - y - l.
template <typename Visit>
void ForEachBlock(const TextureFormat& format, TLevelSize size, Visit visit) {
  // For a 10 x 6 DXT1 level across is 3 and down is 2; the last block (bx 2, by 1) starts at byte
  // (3 + 2) * 8 = 40 and covers pixels from x 8, stored row 4.
  const size_t across = BlocksAcross(size.width);
  const size_t down = BlocksAcross(size.height);
  for (size_t by = 0; by < down; ++by)
    for (size_t bx = 0; bx < across; ++bx) visit((by * across + bx) * format.unit_bytes, bx * 4, by * 4);
}

void DecodeBlocks(const TextureFormat& format, const uint8_t* stored, TLevelSize size, uint32_t* pixels) {
  const size_t width = static_cast<size_t>(size.width);
  const size_t height = static_cast<size_t>(size.height);
  ForEachBlock(format, size, [&](size_t at, size_t x0, size_t y0) {
    // libsquish writes all 16 pixels of a block, so they land here first and only those inside the
    // picture are copied out.
    uint8_t rgba[64];
    squish::Decompress(rgba, stored + at, SquishFormat(format.layout));
    for (size_t l = 0; l < 4 && y0 + l < height; ++l) {
      uint32_t* row = pixels + (height - 1 - y0 - l) * width;
      for (size_t c = 0; c < 4 && x0 + c < width; ++c) {
        const uint8_t* q = rgba + 4 * (l * 4 + c);
        row[x0 + c] = Pixel(q[0], q[1], q[2], q[3]);
      }
    }
  });
}

void EncodeBlocks(const TextureFormat& format, const uint32_t* pixels, TLevelSize size, uint8_t* stored,
                  Compression compression) {
  const size_t width = static_cast<size_t>(size.width);
  const size_t height = static_cast<size_t>(size.height);
  const int flags = SquishFormat(format.layout) |
                    (compression == Compression::Best ? squish::kColourIterativeClusterFit : squish::kColourRangeFit);
  ForEachBlock(format, size, [&](size_t at, size_t x0, size_t y0) {
    // Places beyond the picture's edge stay zero and keep their mask bit clear, so they do not
    // influence the colours chosen for the block.
    uint8_t rgba[64] = {};
    int mask = 0;
    for (size_t l = 0; l < 4 && y0 + l < height; ++l) {
      const uint32_t* row = pixels + (height - 1 - y0 - l) * width;
      for (size_t c = 0; c < 4 && x0 + c < width; ++c) {
        const uint32_t p = row[x0 + c];
        uint8_t* q = rgba + 4 * (l * 4 + c);
        q[0] = static_cast<uint8_t>(Red(p));
        q[1] = static_cast<uint8_t>(Green(p));
        q[2] = static_cast<uint8_t>(Blue(p));
        q[3] = static_cast<uint8_t>(Alpha(p));
        // Bit l * 4 + c stands for one pixel, in the order libsquish expects: a 2 x 1 level gives
        // mask 3, a full block 0xFFFF.
        mask |= 1 << (l * 4 + c);
      }
    }
    squish::CompressMasked(rgba, mask, stored + at, flags);
  });
}

// Where the lines of a block keep their indices: DXT1's colour indices are
// one byte per line at byte 4; DXT3 has two bytes of alpha per line first
// and the DXT1 layout after them.
void ReverseBlockLines(const TextureFormat& format, uint8_t* block, int32_t lines) {
  if (lines < 2) return;
  if (format.layout == TextureLayout::Dxt3) {
    for (int32_t l = 0; l < lines / 2; ++l) {
      std::swap(block[2 * l], block[2 * (lines - 1 - l)]);
      std::swap(block[2 * l + 1], block[2 * (lines - 1 - l) + 1]);
    }
    block += 8;
  }
  // Bytes 0 to 3 hold the two end colours shared by the whole block, so they stay; only the index
  // bytes of the used lines turn over.
  std::reverse(block + 4, block + 4 + lines);
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const TextureFormat* FindTextureFormat(int64_t number) {
  for (const TextureFormat& f : kTextureFormats)
    if (f.number == number) return &f;
  return nullptr;
}

uint64_t LevelBytes(const TextureFormat& format, TLevelSize size) {
  // Partly filled blocks count in full: a 6 x 6 DXT1 level takes 2 * 2 * 8 = 32 bytes, and a 1 x 1
  // level still takes 8.
  if (format.blocks) return BlocksAcross(size.width) * BlocksAcross(size.height) * format.unit_bytes;
  return size.Pixels() * format.unit_bytes;
}

std::optional<uint64_t> ChainBytes(const TextureFormat& format, int32_t width, int32_t height, int32_t levels) {
  if (width < 1 || height < 1) return std::nullopt;
  TLevelSize size{width, height};
  uint64_t total = 0;
  for (int32_t remaining = levels < 1 ? 1 : levels; remaining > 0; --remaining) {
    if (size.width == 1 && size.height == 1) {
      // The rest of the chain is 1 x 1 levels: added in one step, so a huge
      // level count costs no loop.
      uint64_t tail = 0;
      // `remaining` still includes the current level: five 1 x 1 levels of Rgba8 left add 5 * 4 =
      // 20 bytes.
      if (__builtin_mul_overflow(static_cast<uint64_t>(remaining), LevelBytes(format, size), &tail) ||
          __builtin_add_overflow(total, tail, &total))
        return std::nullopt;
      return total;
    }
    if (__builtin_add_overflow(total, LevelBytes(format, size), &total)) return std::nullopt;
    size = NextMipLevel(size);
  }
  return total;
}

void DecodeLevel(const TextureFormat& format, std::span<const uint8_t> stored, TLevelSize size, uint32_t* pixels) {
  // Checked before the split because both paths below read through raw pointers without bounds.
  // Extra bytes are ignored.
  if (stored.size() < LevelBytes(format, size)) throw std::invalid_argument("a stored level is shorter than its size");
  if (format.blocks) return DecodeBlocks(format, stored.data(), size, pixels);
  WithPixelLayout(format.layout, [&](auto layout) {
    // The parameter's type carries the layout, so layout() is a constant expression even though
    // layout is a function argument.
    constexpr size_t kUnit = UnitBytes(layout());
    const size_t width = static_cast<size_t>(size.width);
    const uint8_t* src = stored.data();
    // Rows are written from height - 1 up to the top while src only moves forward, as stored rows
    // have no padding. Testing before the decrement lets the unsigned y stop after row 0.
    for (size_t y = static_cast<size_t>(size.height); y-- > 0;) {
      uint32_t* row = pixels + y * width;
      for (size_t x = 0; x < width; ++x, src += kUnit) row[x] = DecodePixel(layout(), src);
    }
  });
}

void EncodeLevel(const TextureFormat& format, const uint32_t* pixels, TLevelSize size, ByteBuffer& out,
                 Compression compression, EncodeNotes& notes) {
  const size_t start = out.size();
  out.resize(start + LevelBytes(format, size));
  // Taken only after the resize, which may move the buffer. For the same reason pixels must not
  // point into out.
  uint8_t* dst = out.data() + start;
  if (format.blocks) {
    // Notes are only ever set or counted up here, so one EncodeNotes can gather a whole chain.
    notes.compressed_again = true;
    return EncodeBlocks(format, pixels, size, dst, compression);
  }
  const size_t count = static_cast<size_t>(size.Pixels());
  // A single pixel with alpha below 255 makes the whole level store alpha instead of grey. The
  // scan runs for Alpha8 alone.
  const bool alpha8_from_alpha = format.layout == TextureLayout::Alpha8 &&
                                 std::any_of(pixels, pixels + count, [](uint32_t p) { return Alpha(p) != 255; });
  WithPixelLayout(format.layout, [&](auto layout) {
    constexpr size_t kUnit = UnitBytes(layout());
    const size_t width = static_cast<size_t>(size.width);
    for (size_t y = static_cast<size_t>(size.height); y-- > 0;) {
      const uint32_t* row = pixels + y * width;
      for (size_t x = 0; x < width; ++x, dst += kUnit) EncodePixel(layout(), row[x], dst, alpha8_from_alpha, notes);
    }
  });
}

void DecodeTexture(const TextureFormat& format, std::span<const uint8_t> stored, int32_t width, int32_t height,
                   int32_t levels, TBitmap32& bitmap) {
  bitmap.SetSize(width, height);
  // ResetMips is given the levels below the top one, so a count of 0 or less still decodes one
  // level.
  bitmap.ResetMips(std::max(levels, 1) - 1);
  size_t at = 0;
  for (int32_t level = 0; level < bitmap.LevelCount(); ++level) {
    const TLevelSize size = bitmap.LevelSize(level);
    const size_t bytes = static_cast<size_t>(LevelBytes(format, size));
    // `at` never passes stored.size(), so the subtraction cannot wrap. On a throw the bitmap
    // already has its new size and the levels decoded so far.
    if (stored.size() - at < bytes) throw std::invalid_argument("a stored texture is shorter than its chain");
    DecodeLevel(format, stored.subspan(at, bytes), size, bitmap.LevelPixels(level));
    at += bytes;
  }
}

void EncodeTexture(const TextureFormat& format, const TBitmap32& bitmap, ByteBuffer& out, Compression compression,
                   EncodeNotes& notes) {
  // Top level first, with nothing written between levels; DecodeTexture finds each level by adding
  // up the sizes before it.
  for (int32_t level = 0; level < bitmap.LevelCount(); ++level)
    EncodeLevel(format, bitmap.LevelPixels(level), bitmap.LevelSize(level), out, compression, notes);
}

bool HasTopFirstOrder(const TextureFormat& format, TLevelSize size) {
  return !format.blocks || size.height <= 2 || size.height % 4 == 0;
}

void ReverseRows(const TextureFormat& format, std::span<uint8_t> level, TLevelSize size) {
  if (!HasTopFirstOrder(format, size))
    throw std::invalid_argument("a block level of this height has no top-first order");
  const size_t rows = format.blocks ? BlocksAcross(size.height) : static_cast<size_t>(size.height);
  const size_t row_bytes =
      (format.blocks ? BlocksAcross(size.width) : static_cast<size_t>(size.width)) * format.unit_bytes;
  if (level.size() < rows * row_bytes) throw std::invalid_argument("a stored level is shorter than its size");
  // With an odd number of rows the middle one stays where it is.
  for (size_t r = 0; r < rows / 2; ++r)
    std::swap_ranges(level.begin() + static_cast<ptrdiff_t>(r * row_bytes),
                     level.begin() + static_cast<ptrdiff_t>((r + 1) * row_bytes),
                     level.begin() + static_cast<ptrdiff_t>((rows - 1 - r) * row_bytes));
  if (!format.blocks) return;
  const int32_t lines = std::min(size.height, 4);
  // Runs over every block, also those of an unmoved middle row: at height 12 block rows 0 and 2
  // trade places, yet the lines inside row 1 must still turn over.
  for (size_t at = 0; at < rows * row_bytes; at += format.unit_bytes)
    ReverseBlockLines(format, level.data() + at, lines);
}

}  // namespace quarvel
