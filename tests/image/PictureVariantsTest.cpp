// TGA and DDS files as image editors and texture tools save them: one row per
// variant, each file built here from a small source picture and read back
// to those pixels (block-compressed ones within the rounding their decoding
// rule leaves open). Then the forms that are refused, each by name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "image/Bitmap32.h"
#include "support/Pillow.h"
#include "util/ByteWriter.h"

namespace quarvel {
namespace {

using test::PythonWithPillow;

// All the single-level variants share this 5 x 3 size. A block-compressed file of it holds two
// blocks side by side, and of the second only column 0 of the first three rows belongs to the
// picture.
constexpr int32_t kW = 5;  // not a multiple of 4: block-compressed files end in partial blocks
constexpr int32_t kH = 3;

// Pixels 0xAARRGGBB, top row first.
using Picture = std::vector<uint32_t>;

// Nothing is masked here: a component above 255 would spill into the channel above it, so callers
// must pass 8-bit values.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
uint32_t A(uint32_t p) { return p >> 24; }
uint32_t R(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t G(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t B(uint32_t p) { return p & 0xFF; }

// An n-bit channel value as 8 bits, rounded, as a reader must show it.
uint32_t Expand(uint32_t v, int bits) {
  // The largest n-bit value maps to 255 exactly, so with 5 bits 31 gives 255 and 12 gives 98.7,
  // rounded to 99. At least one bit is needed, since 0 bits would divide by zero.
  const uint32_t max = (1u << bits) - 1;
  return static_cast<uint32_t>(std::lround(v * 255.0 / max));
}
// Counterpart of Expand: an 8-bit value to the nearest n-bit one. 99 becomes 12 in 5 bits and
// Expand brings 12 back to 99, but 200 becomes 24 and returns as 197. That is why sources for
// narrow formats pass through Quantised first.
uint32_t Shrink(uint32_t c, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return static_cast<uint32_t>(std::lround(c * max / 255.0));
}

// The source pictures. Every pixel differs from its neighbours except for a
// band of one colour that runs across the ends of rows, which run-length
// files store as runs over row ends.
Picture Colours(bool with_alpha) {
  // At this size the formulas stay inside 0 to 255, which Argb relies on: alpha peaks at 40 + 50 *
  // 4 + 7 * 2 = 254, red at 120 + 120 = 240, and green falls no lower than 200 - 160 = 40. A
  // larger kW or kH needs other factors.
  Picture p(kW * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      p[y * kW + x] = Argb(with_alpha ? 40 + 50 * x + 7 * y : 255, 30 * x + 60 * y, 200 - 40 * x, 13 * y + 3 * x + 1);
  // Covers indices 3 to 10: the end of row 0, all of row 1 and the first pixel of row 2. Stored
  // top-left that is one run of 8; stored bottom-left the rows come in another order and the
  // longest run is the 5 pixels of row 1. Alpha 128 is the smallest value that still counts as set
  // when reduced to one bit.
  for (int32_t i = kW - 2; i < 2 * kW + 1; ++i) p[i] = Argb(with_alpha ? 128 : 255, 9, 99, 199);
  return p;
}
// Each channel quantised to `bits` and expanded again (alpha 255 or 0/255 by
// its top bit when alpha_bits is 1, kept to alpha_bits otherwise).
Picture Quantised(const Picture& p, int rb, int gb, int bb, int ab) {
  // The result survives a second Shrink and Expand at the same widths unchanged, so a file made
  // from it can be compared with tolerance 0.
  Picture q;
  for (uint32_t c : p) {
    // Width 0 means the format has no alpha and the reader must show 255. It is handled apart
    // because Expand cannot work with 0 bits.
    const uint32_t a = ab == 0 ? 255 : Expand(Shrink(A(c), ab), ab);
    q.push_back(Argb(a, Expand(Shrink(R(c), rb), rb), Expand(Shrink(G(c), gb), gb), Expand(Shrink(B(c), bb), bb)));
  }
  return q;
}
// Green serves as the grey value, since the TGA and DDS writers below also take G when they store
// a grey or luminance pixel.
Picture Greys(bool with_alpha) {
  Picture q;
  for (uint32_t c : Colours(with_alpha)) q.push_back(Argb(with_alpha ? A(c) : 255, G(c), G(c), G(c)));
  return q;
}
// The expected picture when a reader must disregard the stored alpha.
Picture Opaque(Picture p) {
  for (uint32_t& c : p) c |= 0xFF000000u;
  return p;
}

// ---- TGA ----

struct TgaOptions {
  // The low three bits choose the kind (1 colour-mapped, 2 true colour, 3 grey) and adding 8 makes
  // it run-length coded, so 10 is RLE true colour. Tga tests the two parts separately.
  uint8_t type = 2;
  uint8_t depth = 24;
  // Bit 0x20 stores the top row first and bit 0x10 stores rows from right to left; the low four
  // bits give the number of alpha bits. 0x28 is thus top-left with 8 bits of alpha.
  uint8_t descriptor = 0;
  uint8_t id_length = 0;
  bool colour_map = false;      // type 1/9: a map of the picture's colours; else one that is not used
  uint8_t map_entry_bits = 24;  // of the colour map
  // Index that the first map entry answers to. Tga adds it to the stored indices, so a reader has
  // to subtract it before looking up an entry.
  uint16_t map_first = 0;
  // A negative value leaves the footer out, and the file is then a plain TGA without an extension
  // area.
  int footer_attributes = -1;   // TGA 2.0 footer with this attributes type
};

// Writes one colour in a TGA's byte order, both for true-colour pixels and for colour-map entries.
void PutTgaValue(ByteBuffer& out, uint32_t c, int bits) {
  switch (bits) {
    case 8: AppendU8(out, static_cast<uint8_t>(G(c))); return;
    case 15:
    case 16: {
      // The top bit comes from the source alpha alone, whatever the descriptor announces: 128 and
      // above set it, the same threshold as Shrink to one bit.
      const uint32_t v = (Shrink(R(c), 5) << 10) | (Shrink(G(c), 5) << 5) | Shrink(B(c), 5) | (A(c) >= 128 ? 0x8000 : 0);
      AppendU16(out, static_cast<uint16_t>(v));
      return;
    }
    case 24: AppendU8(out, B(c)); AppendU8(out, G(c)); AppendU8(out, R(c)); return;
    // Written low byte first, 0xAARRGGBB lands in the file as blue, green, red, alpha.
    default: AppendU32(out, c); return;
  }
}

// Builds a whole file in the order header, ID field, colour map, pixels, optional footer. The
// pixels are first put into file order, so the raw and the run-length branch below share the same
// sequence and the same way of storing one value.
ByteBuffer Tga(const Picture& picture, const TgaOptions& o) {
  const bool mapped = (o.type & 7) == 1;
  const bool grey = (o.type & 7) == 3;
  // Distinct colours in order of first appearance. The band makes 8 of the 15 source pixels equal,
  // so Colours gives a map of 8 entries; with map_first 3 the stored indices run from 3 to 10.
  std::vector<uint32_t> map;
  if (mapped || o.colour_map)
    for (uint32_t c : picture)
      if (std::find(map.begin(), map.end(), c) == map.end()) map.push_back(c);
  ByteBuffer out;
  AppendU8(out, o.id_length);
  AppendU8(out, mapped || o.colour_map ? 1 : 0);
  AppendU8(out, o.type);
  AppendU16(out, o.map_first);
  AppendU16(out, static_cast<uint16_t>(map.size()));
  AppendU8(out, map.empty() ? 0 : o.map_entry_bits);
  // The X and Y origin, two 16-bit fields written together as zero.
  AppendU32(out, 0);
  AppendU16(out, kW);
  AppendU16(out, kH);
  AppendU8(out, o.depth);
  AppendU8(out, o.descriptor);
  // The ID field stands between the header and the map. A reader that does not skip it takes these
  // letters for map entries or pixels.
  for (int i = 0; i < o.id_length; ++i) AppendU8(out, static_cast<uint8_t>('A' + i));
  for (uint32_t c : map) PutTgaValue(out, c, o.map_entry_bits);
  // The pixels in file order.
  std::vector<uint32_t> order;
  for (int32_t r = 0; r < kH; ++r)
    for (int32_t c = 0; c < kW; ++c) {
      // Without bit 0x20 the file starts with the bottom row: r = 0 reads picture row 2.
      const int32_t y = o.descriptor & 0x20 ? r : kH - 1 - r;
      // With bit 0x10 each stored row starts at its right end: c = 0 reads column 4.
      const int32_t x = o.descriptor & 0x10 ? kW - 1 - c : c;
      order.push_back(picture[y * kW + x]);
    }
  // Stores one pixel as an index, a grey value or a colour. Run packets call it once for the whole
  // run and raw packets once per pixel.
  auto put = [&](uint32_t c) {
    if (mapped) {
      // The search succeeds for each pixel because the map was collected from this same picture.
      const uint32_t index = static_cast<uint32_t>(std::find(map.begin(), map.end(), c) - map.begin()) + o.map_first;
      if (o.depth == 8) AppendU8(out, static_cast<uint8_t>(index)); else AppendU16(out, static_cast<uint16_t>(index));
    } else if (grey) {
      AppendU8(out, static_cast<uint8_t>(G(c)));
      if (o.depth == 16) AppendU8(out, static_cast<uint8_t>(A(c)));
    } else {
      PutTgaValue(out, c, o.depth);
    }
  };
  // Top-left Colours gives three packets: a raw one of 3 pixels (byte 2), a run of 8 (byte 135)
  // and a raw one of 4 (byte 3).
  if (o.type & 8) {
    // Runs of equal pixels (also over row ends), raw packets between them.
    size_t i = 0;
    while (i < order.size()) {
      size_t run = 1;
      while (i + run < order.size() && order[i + run] == order[i] && run < 128) ++run;
      // A run packet has the high bit set and its length less one in the low seven bits, so
      // lengths 2 to 128 become 129 to 255. A single pixel falls through to the raw packet.
      if (run > 1) {
        AppendU8(out, static_cast<uint8_t>(127 + run));
        put(order[i]);
        i += run;
        continue;
      }
      // The packet grows until the next pixel would begin a run, which is left to the following
      // round. The last pixel of the picture has no successor to compare with and is taken in.
      size_t raw = 1;
      while (i + raw < order.size() && raw < 128 && (i + raw + 1 >= order.size() || order[i + raw] != order[i + raw + 1])) ++raw;
      AppendU8(out, static_cast<uint8_t>(raw - 1));
      for (size_t k = 0; k < raw; ++k) put(order[i + k]);
      i += raw;
    }
  } else {
    for (uint32_t c : order) put(c);
  }
  if (o.footer_attributes >= 0) {
    // Offsets in the footer count from the start of the file, so the position has to be taken
    // before the extension area is appended.
    const uint32_t extension = static_cast<uint32_t>(out.size());
    ByteBuffer area(495, 0);
    // The area begins with its own length, low byte first, and its last byte holds the attributes
    // type.
    area[0] = 495 & 0xFF;
    area[1] = 495 >> 8;
    area[494] = static_cast<uint8_t>(o.footer_attributes);
    out.insert(out.end(), area.begin(), area.end());
    AppendU32(out, extension);
    // Zero offset: the file has no developer directory.
    AppendU32(out, 0);
    // The signature and its closing zero must be the very last 18 bytes, because a TGA 2.0 footer
    // is recognised from the end of the file.
    for (char ch : std::string("TRUEVISION-XFILE.")) AppendU8(out, static_cast<uint8_t>(ch));
    AppendU8(out, 0);
  }
  return out;
}

// ---- DDS ----

struct DdsFormat {
  // The default is uncompressed 32-bit BGRA with alpha. Bit 0x40 announces colour masks, 0x1 an
  // alpha mask, 0x4 a FourCC, 0x2 alpha alone and 0x20000 luminance.
  uint32_t flags = 0x41;
  uint32_t fourcc = 0;
  uint32_t bit_count = 32;
  // Red, green, blue, alpha. MaskedDds packs the pixels by these even when a DX10 header names the
  // format, so they must agree with the dxgi value.
  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // When set, DdsHeader writes the DX10 FourCC in place of flags and fourcc above.
  int dxgi = -1;  // with a DX10 header
  uint32_t caps2 = 0;
  // Goes only into the header. The number of levels actually written is a separate argument of
  // BlockDds, and the two must match.
  uint32_t mip_count = 0;
};

// Packs the four characters low byte first. The array parameter also takes codes with zero bytes
// inside, such as "\x24\0\0\0", and the casts keep characters above 127 from being sign-extended
// over the others.
uint32_t Code(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24;
}

// Gives 128 bytes: the four-byte magic and a 124-byte header. A DX10 format appends 20 more, so
// pixel data then starts at 148.
ByteBuffer DdsHeader(const DdsFormat& f, int32_t w = kW, int32_t h = kH) {
  ByteBuffer out;
  AppendU32(out, Code("DDS "));
  AppendU32(out, 124);
  // The bit 0x20000 declares the mip count field valid and is set only when there is a count.
  AppendU32(out, 0x1007 | (f.mip_count ? 0x20000 : 0));
  AppendU32(out, static_cast<uint32_t>(h));
  AppendU32(out, static_cast<uint32_t>(w));
  AppendU32(out, 0);
  AppendU32(out, 0);
  AppendU32(out, f.mip_count);
  for (int i = 0; i < 11; ++i) AppendU32(out, 0);
  AppendU32(out, 32);
  AppendU32(out, f.dxgi >= 0 ? 0x4 : f.flags);
  AppendU32(out, f.dxgi >= 0 ? Code("DX10") : f.fourcc);
  AppendU32(out, f.bit_count);
  for (uint32_t m : f.masks) AppendU32(out, m);
  AppendU32(out, 0x1000);
  AppendU32(out, f.caps2);
  for (int i = 0; i < 3; ++i) AppendU32(out, 0);
  if (f.dxgi >= 0) {
    AppendU32(out, static_cast<uint32_t>(f.dxgi));
    AppendU32(out, 3);  // 2D texture
    AppendU32(out, 0);
    AppendU32(out, 1);
    AppendU32(out, 0);
  }
  return out;
}

// An uncompressed DDS: each pixel packed by the masks (channels scaled to
// their width).
ByteBuffer MaskedDds(const Picture& picture, const DdsFormat& f) {
  ByteBuffer out = DdsHeader(f);
  // With luminance the first mask holds the grey value; the green and blue entries are skipped
  // below.
  const bool luminance = f.flags & 0x20000;
  for (uint32_t c : picture) {
    const uint32_t channels[4] = {luminance ? G(c) : R(c), G(c), B(c), A(c)};
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      // An empty mask has to be skipped: countr_zero gives 32 for it, and a 32-bit value must not
      // be shifted that far.
      if (f.masks[i] == 0 || (luminance && (i == 1 || i == 2))) continue;
      const int shift = std::countr_zero(f.masks[i]);
      // The mask must be one unbroken group of bits, as its bit count gives the channel's width.
      // Red 239 under mask 0xF800 becomes 29 in 5 bits, shifted by 11 to 0xE800.
      v |= (Shrink(channels[i], std::popcount(f.masks[i])) << shift) & f.masks[i];
    }
    // Low byte first, so a 24-bit format writes three bytes and an 8-bit one a single byte.
    for (uint32_t b = 0; b < f.bit_count / 8; ++b) AppendU8(out, static_cast<uint8_t>(v >> (8 * b)));
  }
  return out;
}

// Block-compressed pictures are made from the blocks: endpoints per block
// and a selector per pixel, the pixel being what the decoding rule gives,
// rounded. Decoders round the interpolated values either way: tolerance 1.
struct Rgb {
  uint32_t r, g, b;
};
// The fields are not masked: red and blue must stay below 32 and green below 64.
uint16_t Pack565(Rgb c) { return static_cast<uint16_t>(c.r << 11 | c.g << 5 | c.b); }
Rgb Unpack565(uint16_t v) { return {Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5)}; }
// Weighted mean of two channel values, rounded to the nearest integer. It works on the expanded
// 8-bit endpoints.
uint32_t Mix(uint32_t a, uint32_t b, int wa, int wb) { return static_cast<uint32_t>(std::lround((wa * a + wb * b) / double(wa + wb))); }

// Colour block: 16 selectors -> pixels (alpha 255, or 0 for the transparent
// entry of a three-colour BC1 block).
void ColourBlock(uint16_t c0, uint16_t c1, const int* sel, ByteBuffer& out, uint32_t* pixels) {
  const Rgb a = Unpack565(c0), b = Unpack565(c1);
  uint32_t palette[4] = {Argb(255, a.r, a.g, a.b), Argb(255, b.r, b.g, b.b)};
  // The order of the endpoints is the mode switch of a BC1 block: the larger one first means two
  // colours at thirds, otherwise there is one midpoint and a transparent entry. Callers choose the
  // mode by passing the endpoints through max and min.
  if (c0 > c1) {
    palette[2] = Argb(255, Mix(a.r, b.r, 2, 1), Mix(a.g, b.g, 2, 1), Mix(a.b, b.b, 2, 1));
    palette[3] = Argb(255, Mix(a.r, b.r, 1, 2), Mix(a.g, b.g, 1, 2), Mix(a.b, b.b, 1, 2));
  } else {
    palette[2] = Argb(255, Mix(a.r, b.r, 1, 1), Mix(a.g, b.g, 1, 1), Mix(a.b, b.b, 1, 1));
    palette[3] = 0;
  }
  AppendU16(out, c0);
  AppendU16(out, c1);
  uint32_t bits = 0;
  // Pixel 0, top left, takes the lowest two bits; the rest follow row by row.
  for (int i = 0; i < 16; ++i) bits |= uint32_t(sel[i]) << (2 * i);
  AppendU32(out, bits);
  for (int i = 0; i < 16; ++i) pixels[i] = palette[sel[i]];
}

// BC4 / DXT5 alpha block with eight-value interpolation (a0 > a1).
void ValueBlock(uint8_t a0, uint8_t a1, const int* sel, ByteBuffer& out, uint32_t* values) {
  // The endpoints are entries 0 and 1, and six steps follow between them. For 240 and 20, entry 2
  // is (6 * 240 + 20) / 7 = 209 and entry 7 is (240 + 6 * 20) / 7 = 51. With a0 not above a1 a
  // decoder would use the table with six values, which is not built here.
  uint32_t table[8] = {a0, a1};
  for (int k = 2; k < 8; ++k) table[k] = Mix(a0, a1, 8 - k, k - 1);
  AppendU8(out, a0);
  AppendU8(out, a1);
  uint64_t bits = 0;
  // 16 selectors of 3 bits fill 48 bits, the six bytes written next.
  for (int i = 0; i < 16; ++i) bits |= uint64_t(sel[i]) << (3 * i);
  for (int i = 0; i < 6; ++i) AppendU8(out, static_cast<uint8_t>(bits >> (8 * i)));
  for (int i = 0; i < 16; ++i) values[i] = table[sel[i]];
}

// Bc1 and Bc1Transparent are the same format in the file; only the order of the endpoints differs.
enum class Bc { Bc1, Bc1Transparent, Bc2, Bc3, Bc4, Bc5 };

// A DDS of `bc` blocks over a w x h level (and its picture), block by block.
ByteBuffer BlockDds(Bc bc, const DdsFormat& f, Picture& picture, int32_t w = kW, int32_t h = kH, int levels = 1) {
  // Blocks are written whole even where the level ends inside them, and the picture takes only the
  // pixels that lie within the level. File and expected pixels come from the same pass, so they
  // cannot drift apart.
  ByteBuffer out = DdsHeader(f, w, h);
  picture.assign(size_t(w) * h, 0);
  for (int level = 0; level < levels; ++level) {
    // Sizes halve and round down but stay at least 1: 8 x 6 goes to 4 x 3, 2 x 1 and 1 x 1.
    const int32_t lw = std::max(1, w >> level), lh = std::max(1, h >> level);
    for (int32_t by = 0; by < lh; by += 4)
      for (int32_t bx = 0; bx < lw; bx += 4) {
        // Makes the endpoints depend on position and level, so a reader that mixes up blocks or
        // levels shows other colours.
        const int seed = bx + 3 * by + 5 * level;
        int sel4[16], sel8[16], sel8b[16];
        for (int i = 0; i < 16; ++i) {
          sel4[i] = (i + seed) % 4;
          // 3 and 5 share no factor with 8, so both selector lists use each of the eight table
          // entries twice, in a different order.
          sel8[i] = (i * 3 + seed) % 8;
          sel8b[i] = (i * 5 + seed) % 8;
        }
        uint32_t colour[16], alpha[16], second[16];
        // The seeds used here reach 16 at most (the 8 x 6 top level), which keeps the fields
        // within their 5 and 6 bits. Red is 25 or more here and 2 in c1, so c0 is the larger; the
        // max and min below still state the order each mode needs.
        const uint16_t c0 = Pack565({uint32_t(31 - seed % 7), uint32_t(10 + seed), 5});
        const uint16_t c1 = Pack565({2, uint32_t(60 - seed), uint32_t(28 - seed % 5)});
        switch (bc) {
          case Bc::Bc1: ColourBlock(std::max(c0, c1), std::min(c0, c1), sel4, out, colour); break;
          case Bc::Bc1Transparent: ColourBlock(std::min(c0, c1), std::max(c0, c1), sel4, out, colour); break;
          // Alpha is stored directly in 4 bits per pixel, ahead of the colour block. The small
          // value must go into the bits before it is multiplied by 17, which spreads 0 to 15 over
          // 0 to 255.
          case Bc::Bc2: {
            uint64_t bits = 0;
            for (int i = 0; i < 16; ++i) {
              alpha[i] = uint32_t((i + seed) % 16);
              bits |= uint64_t(alpha[i]) << (4 * i);
              alpha[i] *= 17;
            }
            for (int i = 0; i < 8; ++i) AppendU8(out, static_cast<uint8_t>(bits >> (8 * i)));
            ColourBlock(std::max(c0, c1), std::min(c0, c1), sel4, out, colour);
            break;
          }
          case Bc::Bc3:
            ValueBlock(static_cast<uint8_t>(240 - seed), static_cast<uint8_t>(20 + seed), sel8, out, alpha);
            ColourBlock(std::max(c0, c1), std::min(c0, c1), sel4, out, colour);
            break;
          case Bc::Bc4:
            ValueBlock(static_cast<uint8_t>(200 + seed), static_cast<uint8_t>(7), sel8, out, alpha);
            break;
          // Two value blocks, red then green. The selectors and endpoints differ, so swapped
          // channels would be noticed; blue is expected as 0.
          case Bc::Bc5:
            ValueBlock(static_cast<uint8_t>(200 + seed), static_cast<uint8_t>(7), sel8, out, alpha);
            ValueBlock(static_cast<uint8_t>(250), static_cast<uint8_t>(30 + seed), sel8b, out, second);
            break;
        }
        if (level > 0) continue;  // the source picture is the top level
        for (int i = 0; i < 16; ++i) {
          const int32_t x = bx + i % 4, y = by + i / 4;
          // Drops the padding of partial blocks. In the second block of a 5 x 3 picture only i =
          // 0, 4 and 8 remain.
          if (x >= w || y >= h) continue;
          uint32_t& p = picture[size_t(y) * w + x];
          switch (bc) {
            case Bc::Bc1: case Bc::Bc1Transparent: p = colour[i]; break;
            // The colour part comes out with alpha 255, which the separately stored alpha
            // replaces.
            case Bc::Bc2: case Bc::Bc3: p = (colour[i] & 0xFFFFFF) | alpha[i] << 24; break;
            case Bc::Bc4: p = Argb(255, alpha[i], alpha[i], alpha[i]); break;
            case Bc::Bc5: p = Argb(255, alpha[i], second[i], 0); break;
          }
        }
      }
  }
  return out;
}

struct Variant {
  std::string name;
  // Fills its argument with the expected pixels and returns the file. For block rows the picture
  // exists only after this call.
  std::function<ByteBuffer(Picture&)> make;  // the file, and the picture it was made from
  bool tga = false;
  // Largest difference allowed in a single channel: 0 for formats that store the value itself, 1
  // for interpolated ones.
  int tolerance = 0;
};

// The lambda copies the picture and options, because it runs after the locals of Variants are
// gone.
Variant TgaRow(std::string name, Picture source, TgaOptions o) {
  return {name, [=](Picture& p) { p = source; return Tga(source, o); }, true, 0};
}
// For files whose stored pixels differ from what a reader must show.
Variant TgaRowExpecting(std::string name, Picture source, TgaOptions o, Picture expected) {
  return {name, [=](Picture& p) { p = expected; return Tga(source, o); }, true, 0};
}
Variant MaskedRow(std::string name, Picture source, DdsFormat f) {
  return {name, [=](Picture& p) { p = source; return MaskedDds(source, f); }, false, 0};
}
Variant BlockRow(std::string name, Bc bc, DdsFormat f) {
  return {name, [=](Picture& p) { return BlockDds(bc, f, p); }, false, 1};
}
DdsFormat Masks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  DdsFormat f;
  f.flags = flags;
  f.bit_count = bits;
  f.masks[0] = r, f.masks[1] = g, f.masks[2] = b, f.masks[3] = a;
  return f;
}
// A compressed format is described by its code alone, so the default masks and bit count are
// cleared.
DdsFormat FourCcFormat(const char (&c)[5]) {
  DdsFormat f;
  f.flags = 0x4;
  f.fourcc = Code(c);
  f.bit_count = 0;
  for (uint32_t& m : f.masks) m = 0;
  return f;
}
// Keeps the default BGRA masks, which a row for an RGBA format has to change to match its byte
// order.
DdsFormat Dxgi(int format) {
  DdsFormat f;
  f.dxgi = format;
  return f;
}

std::vector<Variant> Variants() {
  const Picture rgba = Colours(true);
  const Picture rgb = Colours(false);
  // Reduced to the precision of the file beforehand; the exact comparison could not hold for the
  // original colours.
  const Picture p555 = Quantised(rgb, 5, 5, 5, 0);
  const Picture p5551 = Quantised(rgba, 5, 5, 5, 1);
  TgaOptions o;
  auto tga = [](uint8_t type, uint8_t depth, uint8_t descriptor = 0) {
    TgaOptions t;
    t.type = type, t.depth = depth, t.descriptor = descriptor;
    return t;
  };
  TgaOptions with_id = tga(2, 24);
  with_id.id_length = 7;
  // Type 2 pixels are colours, yet a map still stands before them and has to be skipped by its
  // announced size.
  TgaOptions unused_map = tga(2, 32, 0x28);
  unused_map.colour_map = true;
  TgaOptions mapped = tga(1, 8, 0x20);
  mapped.map_first = 3;
  mapped.id_length = 2;
  // 16-bit indices into a map with 32-bit entries: the alpha comes from the map, not from the
  // pixel data.
  TgaOptions mapped_rle = tga(9, 16, 0x08);
  mapped_rle.map_entry_bits = 32;
  TgaOptions mapped_555 = tga(1, 8);
  mapped_555.map_entry_bits = 15;
  // The descriptor announces 8 alpha bits but the footer says there is no alpha. The row expects
  // the footer to win, hence Opaque.
  TgaOptions no_alpha = tga(2, 32, 0x08);
  no_alpha.footer_attributes = 0;
  TgaOptions alpha_kept = tga(10, 32, 0x28);
  alpha_kept.footer_attributes = 3;

  DdsFormat bgrx = Masks(0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  DdsFormat empty_masks = Masks(0x41, 32, 0, 0, 0, 0);
  return {
      TgaRow("TGA 24-bit bottom-left (as written here)", rgb, tga(2, 24)),
      TgaRow("TGA 32-bit bottom-left", rgba, tga(2, 32, 0x08)),
      TgaRow("TGA 32-bit top-left", rgba, tga(2, 32, 0x28)),
      TgaRow("TGA 32-bit bottom-right", rgba, tga(2, 32, 0x18)),
      TgaRow("TGA 32-bit top-right", rgba, tga(2, 32, 0x38)),
      TgaRow("TGA with an image ID field", rgb, with_id),
      TgaRow("TGA true colour beside an unused colour map", rgba, unused_map),
      TgaRow("TGA RLE 24-bit bottom-left", rgb, tga(10, 24)),
      TgaRow("TGA RLE 32-bit top-left", rgba, tga(10, 32, 0x28)),
      TgaRow("TGA RLE 32-bit top-right", rgba, tga(10, 32, 0x38)),
      TgaRow("TGA 15-bit", p555, tga(2, 15)),
      TgaRow("TGA 16-bit without alpha bit", p555, tga(2, 16)),
      TgaRow("TGA 16-bit with alpha bit", p5551, tga(2, 16, 0x21)),
      TgaRow("TGA RLE 16-bit with alpha bit", p5551, tga(10, 16, 0x01)),
      TgaRow("TGA grey 8-bit", Greys(false), tga(3, 8)),
      TgaRow("TGA grey 16-bit with alpha", Greys(true), tga(3, 16, 0x28)),
      TgaRow("TGA RLE grey 8-bit", Greys(false), tga(11, 8, 0x20)),
      TgaRow("TGA RLE grey 16-bit with alpha", Greys(true), tga(11, 16)),
      TgaRow("TGA colour-mapped, 24-bit map from index 3, ID field", rgb, mapped),
      TgaRow("TGA RLE colour-mapped, 16-bit indices, 32-bit map", rgba, mapped_rle),
      TgaRow("TGA colour-mapped, 15-bit map", p555, mapped_555),
      TgaRowExpecting("TGA 2.0 footer: no alpha", rgba, no_alpha, Opaque(rgba)),
      TgaRow("TGA 2.0 footer: alpha", rgba, alpha_kept),

      MaskedRow("DDS BGRA 32-bit (as written here)", rgba, DdsFormat{}),
      MaskedRow("DDS BGR 24-bit (as written here)", rgb, Masks(0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0)),
      MaskedRow("DDS RGBA 32-bit", rgba, Masks(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)),
      MaskedRow("DDS BGRX 32-bit", rgb, bgrx),
      MaskedRow("DDS RGBX 32-bit", rgb, Masks(0x40, 32, 0xFF, 0xFF00, 0xFF0000, 0)),
      MaskedRow("DDS RGB 24-bit", rgb, Masks(0x40, 24, 0xFF, 0xFF00, 0xFF0000, 0)),
      MaskedRow("DDS R5G6B5", Quantised(rgb, 5, 6, 5, 0), Masks(0x40, 16, 0xF800, 0x07E0, 0x001F, 0)),
      MaskedRow("DDS A1R5G5B5", p5551, Masks(0x41, 16, 0x7C00, 0x03E0, 0x001F, 0x8000)),
      MaskedRow("DDS A4R4G4B4", Quantised(rgba, 4, 4, 4, 4), Masks(0x41, 16, 0x0F00, 0x00F0, 0x000F, 0xF000)),
      MaskedRow("DDS L8", Greys(false), Masks(0x20000, 8, 0xFF, 0, 0, 0)),
      MaskedRow("DDS A8L8", Greys(true), Masks(0x20001, 16, 0xFF, 0, 0, 0xFF00)),
      MaskedRow("DDS A8", [&] { Picture p; for (uint32_t c : rgba) p.push_back(c & 0xFF000000u); return p; }(),
                Masks(0x2, 8, 0, 0, 0, 0xFF)),
      {"DDS 32-bit with empty masks (read as BGRA)",
       [=](Picture& p) { p = rgba; ByteBuffer f = MaskedDds(rgba, DdsFormat{}); ByteBuffer h = DdsHeader(empty_masks);
                         // Both headers are 128 bytes long, so the copy replaces the masks and
                         // leaves the BGRA pixels behind them untouched.
                         std::copy(h.begin(), h.end(), f.begin()); return f; }},
      MaskedRow("DDS DX10 R8G8B8A8_UNORM", rgba, [] { DdsFormat f = Dxgi(28); f.masks[0] = 0xFF, f.masks[2] = 0xFF0000; return f; }()),
      MaskedRow("DDS DX10 R8G8B8A8_UNORM_SRGB", rgba, [] { DdsFormat f = Dxgi(29); f.masks[0] = 0xFF, f.masks[2] = 0xFF0000; return f; }()),
      MaskedRow("DDS DX10 B8G8R8A8_UNORM", rgba, Dxgi(87)),
      MaskedRow("DDS DX10 B8G8R8A8_UNORM_SRGB", rgba, Dxgi(91)),
      MaskedRow("DDS DX10 B8G8R8X8_UNORM", rgb, Dxgi(88)),
      MaskedRow("DDS DX10 B8G8R8X8_UNORM_SRGB", rgb, Dxgi(93)),

      BlockRow("DDS DXT1", Bc::Bc1, FourCcFormat("DXT1")),
      BlockRow("DDS DXT1 with transparent pixels", Bc::Bc1Transparent, FourCcFormat("DXT1")),
      BlockRow("DDS DXT3", Bc::Bc2, FourCcFormat("DXT3")),
      BlockRow("DDS DXT5", Bc::Bc3, FourCcFormat("DXT5")),
      BlockRow("DDS ATI1", Bc::Bc4, FourCcFormat("ATI1")),
      BlockRow("DDS BC4U", Bc::Bc4, FourCcFormat("BC4U")),
      BlockRow("DDS ATI2", Bc::Bc5, FourCcFormat("ATI2")),
      BlockRow("DDS BC5U", Bc::Bc5, FourCcFormat("BC5U")),
      BlockRow("DDS DX10 BC1_UNORM", Bc::Bc1, Dxgi(71)),
      BlockRow("DDS DX10 BC1_UNORM_SRGB", Bc::Bc1Transparent, Dxgi(72)),
      BlockRow("DDS DX10 BC2_UNORM", Bc::Bc2, Dxgi(74)),
      BlockRow("DDS DX10 BC3_UNORM_SRGB", Bc::Bc3, Dxgi(78)),
      BlockRow("DDS DX10 BC4_UNORM", Bc::Bc4, Dxgi(80)),
      BlockRow("DDS DX10 BC5_UNORM", Bc::Bc5, Dxgi(83)),
  };
}

// Runs make first, as it supplies the expected pixels, then loads the file by its kind and
// compares it with them.
TEST(PictureVariants, EachVariantReadsAsItsSourcePicture) {
  for (const Variant& v : Variants()) {
    SCOPED_TRACE(v.name);
    Picture source;
    const ByteBuffer file = v.make(source);
    TBitmap32 bitmap;
    if (v.tga)
      bitmap.LoadFromTga(file);
    else
      bitmap.LoadFromDds(file);
    ASSERT_EQ(bitmap.Width(), kW);
    ASSERT_EQ(bitmap.Height(), kH);
    for (int32_t i = 0; i < kW * kH; ++i) {
      const uint32_t got = bitmap.Pixels()[i], want = source[size_t(i)];
      // Channels are compared one by one, since a difference of 1 in red would be 65536 in the
      // packed pixel.
      for (int shift = 0; shift < 32; shift += 8) {
        const int g = int(got >> shift & 0xFF), w = int(want >> shift & 0xFF);
        ASSERT_LE(std::abs(g - w), v.tolerance)
            << "pixel " << i % kW << "," << i / kW << std::hex << ": got " << got << ", made from " << want;
      }
    }
  }
}

// A block-compressed chain keeps its levels: each level decodes on its own.
TEST(PictureVariants, BlockCompressedMipLevelsAreKept) {
  DdsFormat f = FourCcFormat("DXT5");
  // Has to equal the levels argument given to BlockDds below.
  f.mip_count = 4;
  Picture top;
  const ByteBuffer file = BlockDds(Bc::Bc3, f, top, 8, 6, 4);  // 8x6, 4x3, 2x1, 1x1
  TBitmap32 bitmap;
  bitmap.LoadFromDds(file);
  // The count leaves out the top level: four levels in the file, three mips.
  ASSERT_EQ(bitmap.MipCount(), 3);
  EXPECT_EQ(bitmap.LevelSize(3), (TLevelSize{1, 1}));
  // Levels 1 to 3 are one block each; a level of its own decodes to the same pixels.
  for (int level = 1; level <= 3; ++level) {
    const TLevelSize size = bitmap.LevelSize(level);
    DdsFormat one = FourCcFormat("DXT5");
    Picture alone;
    // Made only for its header and size. Its own block comes from seed 0 and is overwritten, so
    // the picture it returns in alone is not used.
    ByteBuffer single = BlockDds(Bc::Bc3, one, alone, size.width, size.height);
    // The same block bytes as the chain's level: copy them over.
    const size_t offset = 128 + 16 * (2 * 2) + 16 * (level - 1);
    std::copy(file.begin() + long(offset), file.begin() + long(offset + 16), single.begin() + 128);
    TBitmap32 level_alone;
    level_alone.LoadFromDds(single);
    for (uint64_t i = 0; i < size.Pixels(); ++i)
      EXPECT_EQ(bitmap.LevelPixels(level)[i], level_alone.Pixels()[i]) << level;
  }
}

// A hand-made BC4 block of 200 everywhere: libsquish's own BC4 flag turns it
// into 99 154 66; read as a DXT5 alpha block it is grey 200.
TEST(PictureVariants, Bc4BlockOfOneValueIsThatGrey) {
  ByteBuffer file = DdsHeader(FourCcFormat("ATI1"), 4, 4);
  // Both endpoints are 200 and the selectors are all zero, so each pixel picks the first endpoint
  // and no interpolation takes part.
  const uint8_t block[8] = {200, 200, 0, 0, 0, 0, 0, 0};
  file.insert(file.end(), std::begin(block), std::end(block));
  TBitmap32 bitmap;
  bitmap.LoadFromDds(file);
  ASSERT_EQ(bitmap.Width(), 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bitmap.Pixels()[i], Argb(255, 200, 200, 200));
}

// Files another program wrote: Pillow saves a picture as TGA in each of its
// modes (true colour, grey, grey with alpha, palette), raw and run-length,
// top-left and bottom-left, and as an uncompressed DDS; each must read as
// Pillow itself reads it back.
TEST(PictureVariants, FilesPillowWritesReadAsPillowShowsThem) {
  const std::string python = PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with Pillow not available";
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("quarvel-pillow-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Next to each picture the script writes a .rgba file with the pixels as Pillow reads them back.
  // That is the reference, not the source picture, because modes such as P and L change the
  // colours.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "d = sys.argv[1]\n"
      "src = Image.new('RGBA', (7, 5))\n"
      "src.putdata([(x * 36, y * 60, (x * y * 13) % 256, 255 - 20 * x) for y in range(5) for x in range(7)])\n"
      "for mode in ('RGB', 'RGBA', 'L', 'LA', 'P'):\n"
      "    im = src.convert(mode)\n"
      "    for rle in (False, True):\n"
      "        for orientation in (1, -1):\n"
      "            name = f'{d}/{mode}-{\"rle\" if rle else \"raw\"}-{\"top\" if orientation == 1 else \"bottom\"}.tga'\n"
      "            im.save(name, compression='tga_rle' if rle else None, orientation=orientation)\n"
      "            open(name + '.rgba', 'wb').write(Image.open(name).convert('RGBA').tobytes())\n"
      "for mode in ('RGB', 'RGBA'):\n"
      "    name = f'{d}/{mode}.dds'\n"
      "    src.convert(mode).save(name)\n"
      "    open(name + '.rgba', 'wb').write(Image.open(name).convert('RGBA').tobytes())\n";
  std::ofstream(dir / "make.py") << script;
  ASSERT_EQ(test::RunPython(python, (dir / "make.py").string(), {dir.string()}), 0);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path path = entry.path();
    // The .rgba files and the script itself end in other extensions and are passed over.
    if (path.extension() != ".tga" && path.extension() != ".dds") continue;
    SCOPED_TRACE(path.filename().string());
    auto bytes = [](const fs::path& p) {
      std::ifstream in(p, std::ios::binary);
      return ByteBuffer(std::istreambuf_iterator<char>(in), {});
    };
    const ByteBuffer file = bytes(path);
    const ByteBuffer rgba = bytes(path.string() + ".rgba");
    TBitmap32 bitmap;
    if (path.extension() == ".tga")
      bitmap.LoadFromTga(file);
    else
      bitmap.LoadFromDds(file);
    ASSERT_EQ(bitmap.Width(), 7);
    ASSERT_EQ(bitmap.Height(), 5);
    // Guards the indexing below, which reaches byte 139.
    ASSERT_EQ(rgba.size(), 7u * 5 * 4);
    for (size_t i = 0; i < 35; ++i)
      ASSERT_EQ(bitmap.Pixels()[i], Argb(rgba[4 * i + 3], rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2])) << i;
    ++files;
  }
  // Five modes, raw and RLE, in two orientations are 20 TGA files, plus 2 DDS. Without the count,
  // an empty directory would pass.
  EXPECT_EQ(files, 22);
  fs::remove_all(dir);
}

// One unreadable file with the exact form and advice texts that its PictureFormError must carry.
struct Refusal {
  std::string name;
  ByteBuffer file;
  bool tga;
  std::string form;
  std::string advice;
};

// The 64 zero bytes after the header keep a file from being too short for its 2 x 2 pixels, so the
// refusal has to come from the form.
ByteBuffer TgaHeaderOnly(uint8_t type, uint8_t depth, uint8_t map_type = 0, uint8_t entry_bits = 0) {
  ByteBuffer h(18 + 64, 0);  // a 2 x 2 header and bytes enough for any pixel data
  h[1] = map_type, h[2] = type, h[7] = entry_bits, h[12] = 2, h[14] = 2, h[16] = depth;
  return h;
}

TEST(PictureVariants, FormsNotReadAreRefusedByName) {
  const std::string tga_advice = "save it as a 24- or 32-bit TGA (uncompressed or RLE) or as PNG";
  const std::string bc_advice = "save it uncompressed (32-bit BGRA) or as DXT1/DXT5";
  const std::string channel_advice = "save it with 8 bits per channel (32-bit BGRA)";
  const std::string texture_advice = "save a single 2D texture (32-bit BGRA or DXT1/DXT5)";
  // Padded with 256 zero bytes for the same reason: missing pixel data must not be what stops the
  // reader.
  auto dds = [](DdsFormat f) { ByteBuffer b = DdsHeader(f); b.resize(b.size() + 256, 0); return b; };
  // Overwrites fields of the DX10 header, which begins at 128 with the format: dimension at 132,
  // misc flags at 136 and array size at 140.
  auto dx10 = [&](int format, uint32_t dimension, uint32_t misc, uint32_t array) {
    ByteBuffer b = dds(Dxgi(format));
    PutU32At(b, 132, dimension);
    PutU32At(b, 136, misc);
    PutU32At(b, 140, array);
    return b;
  };
  DdsFormat cube;
  // The cube-map bit 0x200 together with the six face bits 0xFC00.
  cube.caps2 = 0xFE00;
  DdsFormat volume;
  volume.caps2 = 0x200000;
  ByteBuffer not_dds = dds(DdsFormat{});
  // Spoils only the magic; the rest remains a readable BGRA file, so the refusal can come from
  // nothing else.
  not_dds[0] = 'P';
  const std::vector<Refusal> refusals = {
      {"TGA type 0", TgaHeaderOnly(0, 24), true, "a TGA without image data (image type 0)", tga_advice},
      {"TGA type 32 (Huffman)", TgaHeaderOnly(32, 8), true, "a TGA of image type 32", tga_advice},
      {"TGA 8-bit true colour", TgaHeaderOnly(2, 8), true, "an 8-bit true-colour TGA", tga_advice},
      {"TGA 24-bit grey", TgaHeaderOnly(3, 24), true, "a 24-bit grey TGA", tga_advice},
      {"TGA mapped, no map", TgaHeaderOnly(1, 8), true, "a colour-mapped TGA without a colour map", tga_advice},
      {"TGA mapped, 24-bit indices", TgaHeaderOnly(9, 24, 1, 24), true, "a colour-mapped TGA with 24-bit indices", tga_advice},
      {"TGA mapped, 8-bit entries", TgaHeaderOnly(1, 8, 1, 8), true, "a colour-mapped TGA with 8-bit colour-map entries", tga_advice},
      {"DDS BC6H", dds(Dxgi(95)), false, "a BC6H-compressed DDS", bc_advice},
      {"DDS DX10 BC4_SNORM", dds(Dxgi(81)), false, "a signed BC4-compressed DDS", bc_advice},
      {"DDS DX10 R16G16B16A16", dds(Dxgi(10)), false, "a 16-bit-per-channel DDS", channel_advice},
      {"DDS DX10 R32G32B32A32", dds(Dxgi(2)), false, "a 32-bit-per-channel DDS", channel_advice},
      {"DDS DX10 other", dds(Dxgi(61)), false, "a DDS in DXGI format 61", bc_advice},
      {"DDS cube map", dds(cube), false, "a cube-map DDS", texture_advice},
      {"DDS DX10 cube map", dx10(28, 3, 0x4, 1), false, "a cube-map DDS", texture_advice},
      {"DDS volume", dds(volume), false, "a volume-texture DDS", texture_advice},
      {"DDS DX10 volume", dx10(28, 4, 0, 1), false, "a volume-texture DDS", texture_advice},
      {"DDS DX10 array", dx10(71, 3, 0, 6), false, "a texture-array DDS of 6 textures", texture_advice},
      {"DDS A16B16G16R16", dds(FourCcFormat("\x24\0\0\0")), false, "a 16-bit-per-channel DDS", channel_advice},
      {"DDS A16B16G16R16F", dds(FourCcFormat("\x71\0\0\0")), false, "a floating-point DDS", channel_advice},
      {"DDS L16", dds(Masks(0x20000, 16, 0xFFFF, 0, 0, 0)), false, "a 16-bit-per-channel DDS", channel_advice},
      {"DDS 64-bit", dds(Masks(0x41, 64, 0, 0, 0, 0)), false, "a 64-bit-per-pixel DDS", channel_advice},
      {"DDS masks outside the pixel", dds(Masks(0x40, 16, 0xFF0000, 0xFF00, 0xFF, 0)), false,
       "a DDS whose channel masks lie outside its 16-bit pixels", channel_advice},
      {"DDS DXT2", dds(FourCcFormat("DXT2")), false, "a premultiplied-alpha DDS (DXT2/DXT4)", bc_advice},
      {"DDS BC5S", dds(FourCcFormat("BC5S")), false, "a signed BC5-compressed DDS", bc_advice},
      {"DDS other FourCC", dds(FourCcFormat("RXGB")), false, "a DDS compressed as \"RXGB\"", bc_advice},
      {"DDS 16-bit without masks", dds(Masks(0x40, 16, 0, 0, 0, 0)), false,
       "a DDS whose pixel format has no channel masks", bc_advice},
      {"DDS no format flags", dds(Masks(0x200, 32, 0, 0, 0, 0)), false, "a DDS of an unknown pixel format", bc_advice},
      {"not a DDS", not_dds, false, "not a DDS file (it does not begin with \"DDS \")",
       "save it as DDS, or name it after its kind"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    TBitmap32 bitmap;
    // Only PictureFormError is caught. A load that returns is reported by ADD_FAILURE, and an
    // exception of another type leaves the test and fails it.
    try {
      if (r.tga)
        bitmap.LoadFromTga(r.file);
      else
        bitmap.LoadFromDds(r.file);
      ADD_FAILURE() << "read as " << bitmap.Width() << " x " << bitmap.Height();
    } catch (const PictureFormError& e) {
      EXPECT_EQ(e.Form(), r.form);
      EXPECT_EQ(e.Advice(), r.advice);
    }
  }
}

}  // namespace
}  // namespace quarvel
