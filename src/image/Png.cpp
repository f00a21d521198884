// PNG files through libspng (with zlib).
//
// Writing picks the most compact lossless colour type from the pixels:
// opaque images with at most 256 colours become palette images of 1, 2, 4 or
// 8 bits per index, other opaque images 8-bit RGB; images with some
// transparency become 8-bit grey+alpha when every pixel is grey, else RGBA.
// No gamma chunk is written.
//
// Reading accepts every standard PNG: libspng converts any colour type and
// bit depth (palette with tRNS, grey 1 to 16 bits, 16-bit colour, Adam7
// interlacing) to 8-bit RGBA, with alpha 255 where the file has none. A gAMA
// chunk with value g maps each colour sample v to
// round(255 * (v/255)^(1/(g*0.000022))), the identity for the usual 1/2.2.
// libspng reads the untrusted bytes with its own checks; its limits keep a
// hostile file from allocating more than the image cap plus a few MiB of
// chunk data.
#include <spng.h>

#include <array>
#include <cmath>
#include <cstring>

#include "image/Bitmap32.h"

namespace quarvel {

namespace {

// Largest side libspng accepts; with it the pixel count stays within
// kMaxBitmapPixels.
constexpr uint32_t kMaxPngSide = 16384;
static_assert(uint64_t{kMaxPngSide} * kMaxPngSide <= kMaxBitmapPixels);
// Ancillary chunks kept in memory (text, ICC profiles ...): none of them is
// used, so small limits cost nothing and stop chunk-size bombs.
constexpr size_t kMaxPngChunkBytes = 4u << 20;
constexpr size_t kMaxPngChunkCache = 16u << 20;

// zlib settings for true-colour images, measured on 2048 x 2048 textures of
// smooth gradients with noise (bench/micro/png_bench.cpp): see the choice
// made in EncodeOptions below.
constexpr int kPngCompressionLevel = 4;

class SpngContext {
 public:
  explicit SpngContext(int flags) : ctx_(spng_ctx_new(flags)) {
    if (!ctx_) throw std::bad_alloc();
  }
  ~SpngContext() { spng_ctx_free(ctx_); }
  SpngContext(const SpngContext&) = delete;
  SpngContext& operator=(const SpngContext&) = delete;
  spng_ctx* get() const { return ctx_; }

 private:
  spng_ctx* ctx_;
};

void Check(int error, const char* step) {
  if (error) throw PngError(std::string("PNG ") + step + ": " + spng_strerror(error));
}

// ---- Reading ----

// Colour sample -> sample after the gAMA mapping (or unchanged).
using SampleMap = std::array<uint8_t, 256>;

SampleMap MakeSampleMap(spng_ctx* ctx) {
  SampleMap map;
  for (int v = 0; v < 256; ++v) map[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  uint32_t gamma = 0;
  // A zero gamma has no meaning (and would divide by zero): samples stay.
  if (spng_get_gama_int(ctx, &gamma) != 0 || gamma == 0) return map;
  const double exponent = 1.0 / (gamma * 0.000022);
  for (int v = 0; v < 256; ++v) {
    // nearbyint rounds halves to even, like the rounding of the original tools.
    const double mapped = std::nearbyint(255.0 * std::pow(v / 255.0, exponent));
    map[static_cast<size_t>(v)] = static_cast<uint8_t>(mapped < 0 ? 0 : mapped > 255 ? 255 : mapped);
  }
  return map;
}

// ---- Writing ----

// Opaque colours of an image while there are at most 256 of them, each with
// its palette index. Open addressing over a fixed table; 0 marks a free slot,
// which no opaque colour (alpha 0xFF) can be.
class PaletteBuilder {
 public:
  static constexpr uint32_t kMaxColours = 256;

  // Adds an opaque colour; false when it would be the 257th.
  bool Add(uint32_t colour) {
    if (colour == last_) return true;
    size_t slot = Find(colour);
    if (keys_[slot] == 0) {
      if (count_ == kMaxColours) return false;
      keys_[slot] = colour;
      indices_[slot] = static_cast<uint8_t>(count_);
      colours_[count_++] = colour;
    }
    last_ = colour;
    return true;
  }
  uint8_t IndexOf(uint32_t colour) const { return indices_[Find(colour)]; }
  uint32_t Count() const { return count_; }
  uint32_t Colour(uint32_t index) const { return colours_[index]; }

 private:
  static constexpr size_t kSlots = 1024;  // a quarter full at most: short probes
  size_t Find(uint32_t colour) const {
    size_t slot = (colour * 0x9E3779B1u) >> 22;  // top 10 bits of a multiplicative hash
    while (keys_[slot] != 0 && keys_[slot] != colour) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  std::array<uint32_t, kSlots> keys_{};
  std::array<uint8_t, kSlots> indices_{};
  std::array<uint32_t, kMaxColours> colours_{};
  uint32_t count_ = 0;
  uint32_t last_ = 0;
};

enum class PngLayout { Palette, Rgb, GreyAlpha, Rgba };

struct PixelSurvey {
  PngLayout layout = PngLayout::Rgba;
  PaletteBuilder palette;  // filled when layout is Palette
};

// One pass over the pixels decides the colour type.
void SurveyPixels(const TBitmap32& bitmap, PixelSurvey& survey) {
  bool opaque = true;
  bool grey = true;
  bool few_colours = true;
  const size_t count = static_cast<size_t>(bitmap.LevelSize(0).Pixels());
  const uint32_t* pixels = bitmap.Pixels();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    if ((p >> 24) != 0xFF) opaque = false;
    // Low 16 bits of p ^ (p >> 8) are (green ^ red, blue ^ green).
    if (((p ^ (p >> 8)) & 0xFFFF) != 0) grey = false;
    if (opaque && few_colours) few_colours = survey.palette.Add(p);
    if (!opaque && !grey) break;  // RGBA whatever follows
  }
  if (opaque)
    survey.layout = few_colours ? PngLayout::Palette : PngLayout::Rgb;
  else
    survey.layout = grey ? PngLayout::GreyAlpha : PngLayout::Rgba;
}

uint8_t PaletteBitDepth(uint32_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

// Fills one PNG row of the chosen layout from a bitmap row.
void PackRow(const uint32_t* src, size_t width, const PixelSurvey& survey, uint8_t bit_depth, uint8_t* dst) {
  switch (survey.layout) {
    case PngLayout::Palette: {
      // Indices packed most significant bits first, as PNG stores them.
      const unsigned per_byte = 8u / bit_depth;
      std::memset(dst, 0, (width * bit_depth + 7) / 8);
      for (size_t x = 0; x < width; ++x) {
        const unsigned shift = 8u - bit_depth * (static_cast<unsigned>(x % per_byte) + 1);
        dst[x / per_byte] |= static_cast<uint8_t>(survey.palette.IndexOf(src[x]) << shift);
      }
      return;
    }
    case PngLayout::Rgb:
      for (size_t x = 0; x < width; ++x, dst += 3) {
        dst[0] = static_cast<uint8_t>(src[x] >> 16);
        dst[1] = static_cast<uint8_t>(src[x] >> 8);
        dst[2] = static_cast<uint8_t>(src[x]);
      }
      return;
    case PngLayout::GreyAlpha:
      for (size_t x = 0; x < width; ++x, dst += 2) {
        dst[0] = static_cast<uint8_t>(src[x]);
        dst[1] = static_cast<uint8_t>(src[x] >> 24);
      }
      return;
    case PngLayout::Rgba:
      for (size_t x = 0; x < width; ++x, dst += 4) {
        dst[0] = static_cast<uint8_t>(src[x] >> 16);
        dst[1] = static_cast<uint8_t>(src[x] >> 8);
        dst[2] = static_cast<uint8_t>(src[x]);
        dst[3] = static_cast<uint8_t>(src[x] >> 24);
      }
      return;
  }
}

void EncodeOptions(spng_ctx* ctx, PngLayout layout) {
  Check(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1), "encoder setup");
  Check(spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, kPngCompressionLevel), "encoder setup");
  (void)layout;
}

}  // namespace

void TBitmap32::LoadFromPng(std::span<const uint8_t> file) {
  SpngContext ctx(0);
  Check(spng_set_image_limits(ctx.get(), kMaxPngSide, kMaxPngSide), "setup");
  Check(spng_set_chunk_limits(ctx.get(), kMaxPngChunkBytes, kMaxPngChunkCache), "setup");
  Check(spng_set_png_buffer(ctx.get(), file.data(), file.size()), "setup");
  spng_ihdr ihdr{};
  Check(spng_get_ihdr(ctx.get(), &ihdr), "header");
  const SampleMap samples = MakeSampleMap(ctx.get());
  Check(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE),
        "image");

  SetWidth(static_cast<int32_t>(ihdr.width));
  SetHeight(static_cast<int32_t>(ihdr.height));
  // libspng writes RGBA bytes straight into the pixel rows (interlaced passes
  // land at their final places); a second pass turns them into 0xAARRGGBB.
  const size_t row_bytes = size_t{ihdr.width} * 4;
  int error = 0;
  do {
    spng_row_info row{};
    error = spng_get_row_info(ctx.get(), &row);
    if (error) break;
    error = spng_decode_row(ctx.get(), RowAddress(static_cast<int32_t>(row.row_num)), row_bytes);
  } while (!error);
  if (error != SPNG_EOI) Check(error, "image data");

  uint32_t* pixels = Pixels();
  const size_t count = static_cast<size_t>(LevelSize(0).Pixels());
  for (size_t i = 0; i < count; ++i) {
    uint8_t rgba[4];
    std::memcpy(rgba, &pixels[i], 4);
    pixels[i] = (uint32_t{rgba[3]} << 24) | (uint32_t{samples[rgba[0]]} << 16) | (uint32_t{samples[rgba[1]]} << 8) |
                samples[rgba[2]];
  }
}

void TBitmap32::SaveToPng(ByteBuffer& out) const {
  if (Width() == 0 || Height() == 0) throw PngError("PNG: an empty image cannot be written");
  PixelSurvey survey;
  SurveyPixels(*this, survey);

  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(Width());
  ihdr.height = static_cast<uint32_t>(Height());
  size_t row_bytes = 0;
  switch (survey.layout) {
    case PngLayout::Palette:
      ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
      ihdr.bit_depth = PaletteBitDepth(survey.palette.Count());
      row_bytes = (size_t{ihdr.width} * ihdr.bit_depth + 7) / 8;
      break;
    case PngLayout::Rgb:
      ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
      ihdr.bit_depth = 8;
      row_bytes = size_t{ihdr.width} * 3;
      break;
    case PngLayout::GreyAlpha:
      ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
      ihdr.bit_depth = 8;
      row_bytes = size_t{ihdr.width} * 2;
      break;
    case PngLayout::Rgba:
      ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
      ihdr.bit_depth = 8;
      row_bytes = size_t{ihdr.width} * 4;
      break;
  }

  SpngContext ctx(SPNG_CTX_ENCODER);
  EncodeOptions(ctx.get(), survey.layout);
  Check(spng_set_ihdr(ctx.get(), &ihdr), "header");
  if (survey.layout == PngLayout::Palette) {
    spng_plte plte{};
    plte.n_entries = survey.palette.Count();
    for (uint32_t i = 0; i < plte.n_entries; ++i) {
      const uint32_t colour = survey.palette.Colour(i);
      plte.entries[i].red = static_cast<uint8_t>(colour >> 16);
      plte.entries[i].green = static_cast<uint8_t>(colour >> 8);
      plte.entries[i].blue = static_cast<uint8_t>(colour);
    }
    Check(spng_set_plte(ctx.get(), &plte), "palette");
  }
  Check(spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE),
        "encoder setup");
  std::vector<uint8_t> row(row_bytes);
  int error = 0;
  for (int32_t y = 0; y < Height() && !error; ++y) {
    PackRow(RowAddress(y), static_cast<size_t>(Width()), survey, ihdr.bit_depth, row.data());
    error = spng_encode_row(ctx.get(), row.data(), row.size());
  }
  if (error != SPNG_EOI) Check(error ? error : SPNG_EINTERNAL, "image data");

  size_t png_size = 0;
  void* png = spng_get_png_buffer(ctx.get(), &png_size, &error);
  if (!png) Check(error ? error : SPNG_EINTERNAL, "output");
  AppendBytes(out, png, png_size);
  std::free(png);
}

}  // namespace quarvel
