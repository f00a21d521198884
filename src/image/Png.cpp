// PNG files through libspng (with zlib).
//
// Writing picks the most compact lossless colour type from the pixels:
// opaque images with at most 256 colours become palette images of 1, 2, 4 or
// 8 bits per index, other opaque images 8-bit RGB; images with some
// transparency become 8-bit grey+alpha when every pixel is grey, else RGBA.
// No gamma chunk is written.
//
// zlib gets one of two set-ups, each far better than the other on one kind
// of picture (measured on 2048 x 2048 textures, see bench/micro/png_bench.cpp):
// - Z_RLE with adaptive row filters: painted and photographic textures, whose
//   filtered rows are noise with short repeats. As small as zlib's level 6
//   with Z_FILTERED (2% smaller there) in a fifth to a tenth of the time,
//   because level 6 spends its time searching long match chains in noise.
// - libspng's defaults (level 6, Z_FILTERED, adaptive filters): flat and
//   patterned pictures (interfaces, fonts), whose repeats lie further back
//   than run-length matching sees; Z_RLE makes those up to 4 times larger.
// A few bands of rows are compressed both ways first and the set-up that
// wins there compresses the image.
//
// Reading accepts every standard PNG: libspng converts any colour type and
// bit depth (palette with tRNS, grey 1 to 16 bits, 16-bit colour, Adam7
// interlacing) to 8-bit RGBA, with alpha 255 where the file has none. A gAMA
// chunk with value g maps each colour sample v to
// round(255 * (v/255)^(1/(g*0.000022))), the identity for the usual 1/2.2.
// libspng reads the untrusted bytes with its own checks; its limits keep a
// hostile file from allocating more than the image cap plus 64 MiB of
// ancillary chunk data. Rows are decoded straight into the bitmap, so no
// second copy of the image is made.
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "image/Bitmap32.h"
#include "image/KeptTexture.h"
#include "util/ByteReader.h"

namespace quarvel {

namespace {

// Ancillary chunks libspng keeps in memory (texts, ICC profiles ...): none of
// them is used, so the limits only need to leave room for real files while
// stopping chunk-size and compressed-text bombs. Image data (IDAT) are
// streamed and not counted.
constexpr size_t kMaxPngChunkBytes = 16u << 20;
constexpr size_t kMaxPngChunkCache = 64u << 20;

// Rows compressed both ways to choose the zlib set-up: kSampleBands bands of
// kSampleBandRows rows spread over the image (about 3% of a 2048-row image).
constexpr int32_t kSampleBands = 4;
constexpr int32_t kSampleBandRows = 16;
// The thorough set-up must save at least this share of the bytes of the fast
// one to be worth its time (in percent).
constexpr uint64_t kThoroughMinSavingPercent = 5;

class SpngContext {
 public:
  explicit SpngContext(int flags) : ctx_(spng_ctx_new(flags)) {
    if (!ctx_) throw std::bad_alloc();
  }
  ~SpngContext() { spng_ctx_free(ctx_); }
  SpngContext(const SpngContext&) = delete;
  SpngContext& operator=(const SpngContext&) = delete;
  spng_ctx* Get() const { return ctx_; }

 private:
  spng_ctx* ctx_;
};

// What a libspng error means for the user, in plain words; libspng's own
// texts name its internals ("non-recoverable state", "invalid chunk CRC").
std::string PlainWords(int error) {
  switch (error) {
    case SPNG_IO_EOF:
    case SPNG_EOF:
    case SPNG_EIO:
    case SPNG_EIDAT_TOO_SHORT:
      return "the file is cut off";
    case SPNG_ECHUNK_CRC:
      return "a chunk's checksum (CRC) is wrong: the file is damaged";
    case SPNG_ESIGNATURE:
      return "the file is not a PNG (its signature is wrong)";
    case SPNG_EZLIB:
    case SPNG_EIDAT_STREAM:
    case SPNG_EFILTER:
      return "the compressed image data are damaged";
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
      return "the picture is larger than this program reads";
    case SPNG_ECHUNK_LIMITS:
      return "an ancillary chunk is larger than this program reads";
    default:
      return std::string("the file is damaged (") + spng_strerror(error) + ")";
  }
}

void Check(int error, const char* step) {
  if (error) throw PngError(std::string("PNG ") + step + ": " + PlainWords(error));
}

// ---- Reading ----

// Colour sample -> sample after the gAMA mapping (or unchanged).
using SampleMap = std::array<uint8_t, 256>;

SampleMap MakeSampleMap(spng_ctx* ctx) {
  SampleMap map;
  for (int v = 0; v < 256; ++v) map[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  uint32_t gamma = 0;
  // A zero gamma has no meaning (and would divide by zero): samples stay.
  // Finding the chunk reads the chunks before the image data: an error
  // there (a bad checksum) is the file's, not a missing chunk.
  const int error = spng_get_gama_int(ctx, &gamma);
  if (error != SPNG_ECHUNKAVAIL) Check(error, "header");
  if (error || gamma == 0) return map;
  const double exponent = 1.0 / (gamma * 0.000022);
  for (int v = 0; v < 256; ++v) {
    // nearbyint rounds halves to even (banker's rounding).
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

enum class DeflateSetup { RunLength, Thorough };

// The PNG of the listed bitmap rows, in the layout of the survey.
ByteBuffer EncodeRows(const TBitmap32& bitmap, const PixelSurvey& survey, const std::vector<int32_t>& rows,
                      DeflateSetup setup) {
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(bitmap.Width());
  ihdr.height = static_cast<uint32_t>(rows.size());
  ihdr.bit_depth = 8;
  size_t row_bytes = 0;
  switch (survey.layout) {
    case PngLayout::Palette:
      ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
      ihdr.bit_depth = PaletteBitDepth(survey.palette.Count());
      row_bytes = (size_t{ihdr.width} * ihdr.bit_depth + 7) / 8;
      break;
    case PngLayout::Rgb:
      ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
      row_bytes = size_t{ihdr.width} * 3;
      break;
    case PngLayout::GreyAlpha:
      ihdr.color_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
      row_bytes = size_t{ihdr.width} * 2;
      break;
    case PngLayout::Rgba:
      ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
      row_bytes = size_t{ihdr.width} * 4;
      break;
  }

  SpngContext ctx(SPNG_CTX_ENCODER);
  Check(spng_set_option(ctx.Get(), SPNG_ENCODE_TO_BUFFER, 1), "encoder setup");
  // Only the strategy is set; libspng picks filters by colour type (adaptive
  // for true colour, none for palette images) and level 6 by default.
  if (setup == DeflateSetup::RunLength)
    Check(spng_set_option(ctx.Get(), SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE), "encoder setup");
  Check(spng_set_ihdr(ctx.Get(), &ihdr), "header");
  if (survey.layout == PngLayout::Palette) {
    spng_plte plte{};
    plte.n_entries = survey.palette.Count();
    for (uint32_t i = 0; i < plte.n_entries; ++i) {
      const uint32_t colour = survey.palette.Colour(i);
      plte.entries[i].red = static_cast<uint8_t>(colour >> 16);
      plte.entries[i].green = static_cast<uint8_t>(colour >> 8);
      plte.entries[i].blue = static_cast<uint8_t>(colour);
    }
    Check(spng_set_plte(ctx.Get(), &plte), "palette");
  }
  Check(spng_encode_image(ctx.Get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE),
        "encoder setup");
  std::vector<uint8_t> row(row_bytes);
  int error = 0;
  for (size_t i = 0; i < rows.size() && !error; ++i) {
    PackRow(bitmap.RowAddress(rows[i]), static_cast<size_t>(bitmap.Width()), survey, ihdr.bit_depth, row.data());
    error = spng_encode_row(ctx.Get(), row.data(), row.size());
  }
  if (error != SPNG_EOI) Check(error ? error : SPNG_EINTERNAL, "image data");

  size_t png_size = 0;
  void* png = spng_get_png_buffer(ctx.Get(), &png_size, &error);
  if (!png) Check(error ? error : SPNG_EINTERNAL, "output");
  ByteBuffer bytes(static_cast<uint8_t*>(png), static_cast<uint8_t*>(png) + png_size);
  std::free(png);
  return bytes;
}

// Rows of the sample bands, or every row when the bands would cover them all.
std::vector<int32_t> SampleRows(int32_t height) {
  std::vector<int32_t> rows;
  if (height <= kSampleBands * kSampleBandRows) {
    for (int32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  for (int32_t band = 0; band < kSampleBands; ++band) {
    // Band centres at 1/8, 3/8, 5/8, 7/8 of the height.
    const int32_t first =
        static_cast<int32_t>(int64_t{height} * (2 * band + 1) / (2 * kSampleBands)) - kSampleBandRows / 2;
    for (int32_t y = first; y < first + kSampleBandRows; ++y) rows.push_back(y);
  }
  return rows;
}

bool ThoroughWins(size_t run_length_bytes, size_t thorough_bytes) {
  return thorough_bytes * 100 < run_length_bytes * (100 - kThoroughMinSavingPercent);
}

}  // namespace

void TBitmap32::LoadFromPng(std::span<const uint8_t> file) {
  // libspng reports a file shorter than its header as cut off, also when it
  // is no PNG at all: the signature is looked at first.
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.empty()) throw PngError("PNG header: the file is empty");
  if (!std::equal(file.begin(), file.begin() + static_cast<ptrdiff_t>(std::min(file.size(), sizeof kSignature)),
                  kSignature))
    Check(SPNG_ESIGNATURE, "header");
  SpngContext ctx(0);
  Check(spng_set_image_limits(ctx.Get(), kMaxPictureSide, kMaxPictureSide), "setup");
  Check(spng_set_chunk_limits(ctx.Get(), kMaxPngChunkBytes, kMaxPngChunkCache), "setup");
  Check(spng_set_png_buffer(ctx.Get(), file.data(), file.size()), "setup");
  spng_ihdr ihdr{};
  Check(spng_get_ihdr(ctx.Get(), &ihdr), "header");
  if (!FitsPictureLimits(ihdr.width, ihdr.height))
    throw PngError("PNG image of " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
                   " pixels is larger than this program reads");
  const SampleMap samples = MakeSampleMap(ctx.Get());
  Check(spng_decode_image(ctx.Get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE),
        "image");

  SetWidth(static_cast<int32_t>(ihdr.width));
  SetHeight(static_cast<int32_t>(ihdr.height));
  // libspng writes RGBA bytes straight into the pixel rows (interlaced passes
  // land at their final places); a second pass turns them into 0xAARRGGBB.
  const size_t row_bytes = size_t{ihdr.width} * 4;
  int error = 0;
  do {
    spng_row_info row{};
    error = spng_get_row_info(ctx.Get(), &row);
    if (error) break;
    error = spng_decode_row(ctx.Get(), RowAddress(static_cast<int32_t>(row.row_num)), row_bytes);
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
  // What could not be read back is not written.
  if (!FitsPictureLimits(static_cast<uint64_t>(Width()), static_cast<uint64_t>(Height())))
    throw PngError("PNG: an image of " + std::to_string(Width()) + " x " + std::to_string(Height()) +
                   " pixels is larger than this program reads");
  PixelSurvey survey;
  SurveyPixels(*this, survey);

  const std::vector<int32_t> sample = SampleRows(Height());
  const ByteBuffer run_length = EncodeRows(*this, survey, sample, DeflateSetup::RunLength);
  const ByteBuffer thorough = EncodeRows(*this, survey, sample, DeflateSetup::Thorough);
  if (sample.size() == static_cast<size_t>(Height())) {
    // The sample was the whole image: keep the smaller file.
    const ByteBuffer& png = thorough.size() < run_length.size() ? thorough : run_length;
    out.insert(out.end(), png.begin(), png.end());
    return;
  }
  std::vector<int32_t> all(static_cast<size_t>(Height()));
  for (int32_t y = 0; y < Height(); ++y) all[static_cast<size_t>(y)] = y;
  const DeflateSetup setup =
      ThoroughWins(run_length.size(), thorough.size()) ? DeflateSetup::Thorough : DeflateSetup::RunLength;
  const ByteBuffer png = EncodeRows(*this, survey, all, setup);
  out.insert(out.end(), png.begin(), png.end());
}

// ---- The kept texture bytes ----
//
// A PNG is the 8-byte signature and chunks: length (4 bytes, big-endian),
// type (4), data, CRC-32 of type and data (4). The record goes into one
// private chunk before IEND: "qvTX" is ancillary (lower-case first letter),
// private (lower-case second) and unsafe to copy (upper-case fourth), so an
// editor that changes the image must not carry it over.

namespace {

constexpr size_t kPngSignatureBytes = 8;
constexpr char kKeptChunk[5] = "qvTX";
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;

uint32_t LoadBig32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void PutBig32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

void AddKeptToPng(ByteBuffer& png, std::span<const uint8_t> record) {
  constexpr size_t kIendBytes = 12;
  if (png.size() < kPngSignatureBytes + kIendBytes || record.size() > kMaxChunkLength)
    throw PngError("PNG: the texture's bytes do not fit a chunk");
  ByteBuffer chunk(12 + record.size());
  PutBig32(chunk.data(), static_cast<uint32_t>(record.size()));
  std::memcpy(chunk.data() + 4, kKeptChunk, 4);
  if (!record.empty()) std::memcpy(chunk.data() + 8, record.data(), record.size());
  const uLong crc = crc32_z(0, chunk.data() + 4, 4 + record.size());
  PutBig32(chunk.data() + 8 + record.size(), static_cast<uint32_t>(crc));
  png.insert(png.end() - static_cast<ptrdiff_t>(kIendBytes), chunk.begin(), chunk.end());
}

std::optional<std::span<const uint8_t>> FindKeptInPng(std::span<const uint8_t> file) {
  ByteReader in(file);
  if (!in.Has(kPngSignatureBytes)) return std::nullopt;
  in.Skip(kPngSignatureBytes);
  while (in.Has(12)) {
    const uint32_t length = LoadBig32(in.Bytes(4).data());
    if (!in.Has(uint64_t{length} + 8)) return std::nullopt;
    const std::span<const uint8_t> typed = in.Bytes(4 + uint64_t{length});
    const uint32_t crc = LoadBig32(in.Bytes(4).data());
    if (std::memcmp(typed.data(), "IEND", 4) == 0) return std::nullopt;
    if (std::memcmp(typed.data(), kKeptChunk, 4) != 0) continue;
    // A damaged record is no record: the picture then counts as edited.
    if (crc32_z(0, typed.data(), typed.size()) != crc) return std::nullopt;
    return typed.subspan(4);
  }
  return std::nullopt;
}

}  // namespace quarvel
