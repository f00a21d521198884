// The bitmap itself: sizes, the raw pixel chains of image containers and mip
// generation. The picture files live in Tga.cpp, Dds.cpp and Png.cpp.
#include "image/Bitmap32.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "util/ByteReader.h"

namespace quarvel {

namespace {

int32_t NonNegative(int32_t v) { return v < 0 ? 0 : v; }

int32_t RawBytesPerPixel(int32_t bits_per_pixel) {
  if (bits_per_pixel != 24 && bits_per_pixel != 32)
    throw std::invalid_argument("raw pixel data have 24 or 32 bits per pixel, not " + std::to_string(bits_per_pixel));
  return bits_per_pixel / 8;
}

// One level of a raw chain: rows bottom first, red, green, blue [, alpha].
void ReadRawLevel(ByteReader& in, uint32_t* pixels, TLevelSize size, int32_t bytes_per_pixel) {
  const size_t width = static_cast<size_t>(size.width);
  for (int32_t y = size.height - 1; y >= 0; --y) {
    const uint8_t* src = in.Bytes(width * static_cast<size_t>(bytes_per_pixel)).data();
    uint32_t* row = pixels + static_cast<size_t>(y) * width;
    if (bytes_per_pixel == 4) {
      for (size_t x = 0; x < width; ++x, src += 4)
        row[x] = (uint32_t{src[3]} << 24) | (uint32_t{src[0]} << 16) | (uint32_t{src[1]} << 8) | src[2];
    } else {
      for (size_t x = 0; x < width; ++x, src += 3)
        row[x] = 0xFF000000u | (uint32_t{src[0]} << 16) | (uint32_t{src[1]} << 8) | src[2];
    }
  }
}

void WriteRawLevel(uint8_t* dst, const uint32_t* pixels, TLevelSize size, int32_t bytes_per_pixel) {
  const size_t width = static_cast<size_t>(size.width);
  for (int32_t y = size.height - 1; y >= 0; --y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      dst[0] = static_cast<uint8_t>(p >> 16);
      dst[1] = static_cast<uint8_t>(p >> 8);
      dst[2] = static_cast<uint8_t>(p);
      if (bytes_per_pixel == 4) dst[3] = static_cast<uint8_t>(p >> 24);
      dst += bytes_per_pixel;
    }
  }
}


// Box sums of a level: for each level pixel, the sums of its four bytes
// over its box of top-level pixels (4 values per pixel, row by row). They
// are exact integers however they are added up, so a level may take them
// from the level above when each of its boxes is a whole block of that
// level's boxes (the halving chain of a power-of-two texture): one pass
// over a level four times smaller instead of one over the top level.
struct LevelBoxSums {
  TLevelSize size;
  size_t box_w = 0;
  size_t box_h = 0;
  std::vector<uint32_t> sums;
};

// Sums are kept in 32 bits while a box's can never exceed them, and only
// for levels of up to 4M pixels (64 MiB of sums): larger chains filter
// every level from the top level as before.
constexpr uint64_t kMaxSummedBoxArea = 0xFFFFFFFFull / 255;
constexpr uint64_t kMaxSummedLevelPixels = 1ull << 22;

bool KeepsBoxSums(TLevelSize size, size_t box_w, size_t box_h) {
  return uint64_t{box_w} * box_h <= kMaxSummedBoxArea && size.Pixels() <= kMaxSummedLevelPixels;
}

// The four bytes of a level pixel: each sum times 1/(box area) rounded to
// single precision, truncated.
uint32_t BoxAverage(const uint64_t* total, double factor) {
  uint32_t pixel = 0;
  for (int k = 0; k < 4; ++k) pixel |= static_cast<uint32_t>(static_cast<double>(total[k]) * factor) << (8 * k);
  return pixel;
}

double BoxFactor(size_t box_w, size_t box_h) {
  // 1/n is computed in double and rounded once to single precision; for box
  // areas below 2^29 that is the correctly rounded single-precision value.
  return static_cast<float>(1.0 / static_cast<double>(box_w * box_h));
}

// The level of `size` from the box sums of the level above, when its boxes
// are whole blocks of those; false otherwise.
bool FilterFromLevelAbove(const LevelBoxSums& above, TLevelSize size, size_t box_w, size_t box_h, uint32_t* out,
                          LevelBoxSums& sums) {
  if (above.sums.empty() || !KeepsBoxSums(size, box_w, box_h) || box_w % above.box_w != 0 ||
      box_h % above.box_h != 0)
    return false;
  const size_t rx = box_w / above.box_w;
  const size_t ry = box_h / above.box_h;
  const size_t width = static_cast<size_t>(size.width);
  const size_t above_width = static_cast<size_t>(above.size.width);
  if (width * rx > above_width || static_cast<size_t>(size.height) * ry > static_cast<size_t>(above.size.height))
    return false;
  sums.size = size;
  sums.box_w = box_w;
  sums.box_h = box_h;
  sums.sums.assign(static_cast<size_t>(size.Pixels()) * 4, 0);
  const double factor = BoxFactor(box_w, box_h);
  for (size_t y = 0; y < static_cast<size_t>(size.height); ++y)
    for (size_t x = 0; x < width; ++x) {
      uint64_t total[4] = {0, 0, 0, 0};
      for (size_t dy = 0; dy < ry; ++dy) {
        const uint32_t* src = above.sums.data() + ((y * ry + dy) * above_width + x * rx) * 4;
        for (size_t i = 0; i < rx * 4; i += 4)
          for (int k = 0; k < 4; ++k) total[k] += src[i + static_cast<size_t>(k)];
      }
      uint32_t* kept = sums.sums.data() + (y * width + x) * 4;
      for (int k = 0; k < 4; ++k) kept[k] = static_cast<uint32_t>(total[k]);
      *out++ = BoxAverage(total, factor);
    }
  return true;
}
}  // namespace

std::optional<uint64_t> RawChainBytes(int32_t width, int32_t height, int32_t bits_per_pixel, int32_t levels) {
  if (bits_per_pixel != 24 && bits_per_pixel != 32) return std::nullopt;
  const uint64_t bytes_per_pixel = static_cast<uint64_t>(bits_per_pixel / 8);
  TLevelSize size{NonNegative(width), NonNegative(height)};
  uint64_t total = 0;
  int32_t remaining = levels < 1 ? 1 : levels;
  while (remaining > 0) {
    if (size.width == 1 && size.height == 1) {
      // The rest of the chain is 1 x 1 levels: add them in one step, so a
      // huge level count costs no loop.
      uint64_t tail = 0;
      if (__builtin_mul_overflow(static_cast<uint64_t>(remaining), bytes_per_pixel, &tail) ||
          __builtin_add_overflow(total, tail, &total))
        return std::nullopt;
      return total;
    }
    uint64_t level_bytes = 0;
    if (__builtin_mul_overflow(size.Pixels(), bytes_per_pixel, &level_bytes) ||
        __builtin_add_overflow(total, level_bytes, &total))
      return std::nullopt;
    size = NextMipLevel(size);
    --remaining;
  }
  return total;
}

TPixelBlock::TPixelBlock(uint64_t count) {
  if (count == 0) return;
  if (count > SIZE_MAX / sizeof(uint32_t)) throw std::bad_alloc();
  data_.reset(static_cast<uint32_t*>(std::calloc(static_cast<size_t>(count), sizeof(uint32_t))));
  if (!data_) throw std::bad_alloc();
}

void TCustomBitmap32::SetSize(int32_t width, int32_t height) {
  width = NonNegative(width);
  height = NonNegative(height);
  if (width == width_ && height == height_) return;
  // Allocate before changing anything, so a failed allocation leaves the
  // bitmap as it was.
  TPixelBlock block(static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
  pixels_ = std::move(block);
  width_ = width;
  height_ = height;
}

void TBitmap32::SetSize(int32_t width, int32_t height) {
  if (NonNegative(width) != Width() || NonNegative(height) != Height()) ClearMips();
  TCustomBitmap32::SetSize(width, height);
}

TLevelSize TBitmap32::LevelSize(int32_t level) const {
  TLevelSize size{Width(), Height()};
  for (int32_t i = 0; i < level; ++i) size = NextMipLevel(size);
  return size;
}

bool TBitmap32::LoadRaw(std::span<const uint8_t> data, int32_t width, int32_t height, int32_t bits_per_pixel,
                        int32_t levels) {
  const std::optional<uint64_t> needed = RawChainBytes(width, height, bits_per_pixel, levels);
  if (!needed || *needed > data.size()) return false;
  const int32_t bytes_per_pixel = bits_per_pixel / 8;
  ByteReader in(data);
  SetSize(width, height);
  ReadRawLevel(in, Pixels(), LevelSize(0), bytes_per_pixel);
  if (levels >= 2) {
    ClearMips();
    mips_.reserve(static_cast<size_t>(levels - 1));
    TLevelSize size = LevelSize(0);
    for (int32_t i = 1; i < levels; ++i) {
      size = NextMipLevel(size);
      TPixelBlock block(size.Pixels());
      ReadRawLevel(in, block.data(), size, bytes_per_pixel);
      mips_.push_back(std::move(block));
    }
  }
  return true;
}

void TBitmap32::SaveRaw(ByteBuffer& out, int32_t bits_per_pixel) const {
  const int32_t bytes_per_pixel = RawBytesPerPixel(bits_per_pixel);
  const size_t start = out.size();
  size_t total = 0;
  for (int32_t level = 0; level < LevelCount(); ++level)
    total += static_cast<size_t>(LevelSize(level).Pixels()) * static_cast<size_t>(bytes_per_pixel);
  out.resize(start + total);
  uint8_t* dst = out.data() + start;
  for (int32_t level = 0; level < LevelCount(); ++level) {
    const TLevelSize size = LevelSize(level);
    WriteRawLevel(dst, LevelPixels(level), size, bytes_per_pixel);
    dst += static_cast<size_t>(size.Pixels()) * static_cast<size_t>(bytes_per_pixel);
  }
}

void TBitmap32::ResetMips(int32_t count) {
  ClearMips();
  mips_.reserve(static_cast<size_t>(NonNegative(count)));
  TLevelSize size = LevelSize(0);
  for (int32_t level = 1; level <= count; ++level) {
    size = NextMipLevel(size);
    mips_.emplace_back(size.Pixels());
  }
}

int32_t TBitmap32::FullChainMipCount() const {
  const int32_t larger = std::max(Width(), Height());
  if (larger <= 1) return 0;
  // log2 of an integer is never exactly halfway between two integers, so the
  // rounding mode does not matter.
  return static_cast<int32_t>(std::lround(std::log2(static_cast<double>(larger))));
}

int32_t TBitmap32::GenerateMips(int32_t target) {
  target = NonNegative(target);
  const int32_t old = MipCount();
  if (target == old) return target;
  mips_.resize(static_cast<size_t>(target));
  LevelBoxSums above;
  for (int32_t level = old + 1; level <= target; ++level) {
    const TLevelSize size = LevelSize(level);
    mips_[static_cast<size_t>(level - 1)] = TPixelBlock(size.Pixels());
    if (Width() == 0 || Height() == 0) continue;  // nothing to average: the level stays zero
    const size_t box_w = static_cast<size_t>(Width() / size.width);
    const size_t box_h = static_cast<size_t>(Height() / size.height);
    LevelBoxSums sums;
    if (!FilterFromLevelAbove(above, size, box_w, box_h, Mips(level), sums)) {
      const bool keep = KeepsBoxSums(size, box_w, box_h);
      sums.size = size;
      sums.box_w = box_w;
      sums.box_h = box_h;
      BoxFilterLevel(level, keep ? &sums.sums : nullptr);
    }
    above = std::move(sums);
  }
  return target;
}

// Every level is averaged from the TOP level, never from the level above it:
// level pixel (x, y) covers the bx x by box of top-level pixels starting at
// (x * bx, y * by), with bx = Width div w and by = Height div h. Each of the
// four bytes is summed over the box, multiplied by 1/(bx * by) rounded to
// single precision, and truncated; because the factor is rounded, a uniform
// box does not always give back its value (a 5 x 5 box of v gives v - 1).
// Columns and rows the boxes do not reach are left out. (GenerateMips adds
// the same exact sums up from the level above where its boxes allow.)
void TBitmap32::BoxFilterLevel(int32_t level, std::vector<uint32_t>* box_sums) {
  if (Width() == 0 || Height() == 0) return;  // nothing to average: the level stays zero
  const TLevelSize size = LevelSize(level);
  const size_t box_w = static_cast<size_t>(Width() / size.width);
  const size_t box_h = static_cast<size_t>(Height() / size.height);
  const double factor = BoxFactor(box_w, box_h);
  const size_t used_columns = static_cast<size_t>(size.width) * box_w;
  std::vector<uint64_t> column_sums(used_columns * 4);
  if (box_sums) {
    box_sums->clear();
    box_sums->reserve(static_cast<size_t>(size.Pixels()) * 4);
  }
  uint32_t* out = Mips(level);
  for (int32_t y = 0; y < size.height; ++y) {
    // Sum each byte down the box's rows, column by column...
    std::fill(column_sums.begin(), column_sums.end(), 0);
    for (size_t row = static_cast<size_t>(y) * box_h; row < static_cast<size_t>(y + 1) * box_h; ++row) {
      const uint32_t* src = RowAddress(static_cast<int32_t>(row));
      uint64_t* sums = column_sums.data();
      for (size_t x = 0; x < used_columns; ++x, sums += 4) {
        const uint32_t p = src[x];
        sums[0] += p & 0xFF;
        sums[1] += (p >> 8) & 0xFF;
        sums[2] += (p >> 16) & 0xFF;
        sums[3] += p >> 24;
      }
    }
    // ...then across the box's columns.
    for (int32_t x = 0; x < size.width; ++x) {
      uint64_t total[4] = {0, 0, 0, 0};
      const uint64_t* sums = column_sums.data() + static_cast<size_t>(x) * box_w * 4;
      for (size_t c = 0; c < box_w; ++c, sums += 4)
        for (int k = 0; k < 4; ++k) total[k] += sums[k];
      if (box_sums)
        for (int k = 0; k < 4; ++k) box_sums->push_back(static_cast<uint32_t>(total[k]));
      *out++ = BoxAverage(total, factor);
    }
  }
}

}  // namespace quarvel
