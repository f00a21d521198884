// The mip-mapped 32-bit bitmap of the image code.
//
// A bitmap holds a top level of Width x Height pixels and, optionally, a chain
// of smaller mip levels. Every pixel is one 32-bit value 0xAARRGGBB; row 0 is
// the top row of the picture. The bitmap converts from and to the raw pixel
// chains of image containers (bottom row first, RGB or RGBA bytes), to and
// from TGA, DDS and PNG files, and makes a mip chain from its top level.
//
// Loaders of picture files never trust the file: every read is bounds-checked,
// sizes are checked against the picture limits before anything is allocated,
// a file that ends before its pixels do throws PictureCutOff, and a size
// beyond the limits gives a 0 x 0 bitmap (PNG errors throw PngError). A file
// that holds a form this program does not read (a BC6H DDS, a TGA of an
// unknown image type) throws PictureFormError.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/ByteWriter.h"

namespace quarvel {

// Largest top level any picture loader accepts (16384 x 16384 pixels, 1 GiB),
// and the largest side: strips may be long and thin, but not without bound,
// since the PNG library's row buffers grow with the width.
inline constexpr uint64_t kMaxBitmapPixels = 16384ull * 16384ull;
inline constexpr uint32_t kMaxPictureSide = 1u << 20;
inline bool FitsPictureLimits(uint64_t width, uint64_t height) {
  return width <= kMaxPictureSide && height <= kMaxPictureSide && width * height <= kMaxBitmapPixels;
}
// Largest number of levels (top included) a DDS file may announce; a
// 16384-pixel chain has 15, anything far above is not a real texture.
inline constexpr uint32_t kMaxDdsLevels = 32;

// Width and height of one level of a mip chain.
struct TLevelSize {
  int32_t width = 0;
  int32_t height = 0;
  uint64_t Pixels() const { return static_cast<uint64_t>(width) * static_cast<uint64_t>(height); }
  bool operator==(const TLevelSize&) const = default;
};

// The mip chain rule: each level halves the one above it, rounding down, and
// never goes below 1 in either direction.
inline TLevelSize NextMipLevel(TLevelSize s) {
  return {s.width / 2 > 1 ? s.width / 2 : 1, s.height / 2 > 1 ? s.height / 2 : 1};
}

// Bytes a raw chain of `levels` levels (top included; below 1 counts as 1) of
// a width x height image at `bits_per_pixel` (24 or 32) takes. Empty for any
// other bit depth and when the count does not fit 64 bits, so callers can
// compare it with the bytes they hold before calling LoadRaw.
std::optional<uint64_t> RawChainBytes(int32_t width, int32_t height, int32_t bits_per_pixel, int32_t levels);

// A PNG that libspng rejects (or an image it cannot encode).
class PngError : public std::runtime_error {
 public:
  explicit PngError(const std::string& what) : std::runtime_error(what) {}
};

// A picture in a form the loaders do not read. `form` names it as the user
// would ("a BC7-compressed DDS"), `advice` says what to save instead ("save it
// uncompressed (32-bit BGRA) or as DXT1/DXT5"); the caller adds the file name.
class PictureFormError : public std::runtime_error {
 public:
  PictureFormError(const std::string& form, const std::string& advice)
      : std::runtime_error(form + "; " + advice), form_(form), advice_(advice) {}
  const std::string& Form() const { return form_; }
  const std::string& Advice() const { return advice_; }

 private:
  std::string form_;
  std::string advice_;
};

// A picture file that ends before its pixel data do. `what` says what is
// missing ("its pixels need 49,152 bytes after the header, the file has 1,000");
// the caller adds the file name.
class PictureCutOff : public std::runtime_error {
 public:
  explicit PictureCutOff(const std::string& what) : std::runtime_error(what) {}
};

// "16-bit", and with its article for the start of a form: "a 16-bit",
// "an 8-bit", "an 11-bit" (as the number is spoken).
inline std::string Bits(uint64_t n) { return std::to_string(n) + "-bit"; }
inline std::string ABits(uint64_t n) {
  const std::string digits = std::to_string(n);
  // 8..., and 11 or 18 when they begin a group of thousands (11, 18 000).
  const bool vowel = digits[0] == '8' ||
                     (digits.size() % 3 == 2 && (digits.rfind("11", 0) == 0 || digits.rfind("18", 0) == 0));
  return (vowel ? "an " : "a ") + Bits(n);
}

// Scales a channel of `max` + 1 levels (a mask's value range) to 0..255,
// rounding to the nearest level: 5-bit 31 gives 255, 5-bit 16 gives 132.
inline uint8_t ScaleChannel(uint32_t value, uint32_t max) {
  return static_cast<uint8_t>((uint64_t{value} * 255 + max / 2) / max);
}

// One owned block of zero-initialised pixels. Allocated with calloc so that a
// large block the loader never fills (a short file) costs no real memory.
class TPixelBlock {
 public:
  TPixelBlock() = default;
  explicit TPixelBlock(uint64_t count);
  uint32_t* data() const { return data_.get(); }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  struct Free {
    void operator()(uint32_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint32_t, Free> data_;
};

class TCustomBitmap32 {
 public:
  TCustomBitmap32() = default;
  virtual ~TCustomBitmap32() = default;
  TCustomBitmap32(const TCustomBitmap32&) = delete;
  TCustomBitmap32& operator=(const TCustomBitmap32&) = delete;

  virtual void SetHeight(int32_t height) { SetSize(width_, height); }
  virtual void SetWidth(int32_t width) { SetSize(width, height_); }
  // Negative values count as 0. A new size gets a new, all-zero pixel block
  // (none when either side is 0); the current size changes nothing.
  virtual void SetSize(int32_t width, int32_t height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Width x Height pixels, row 0 first; null when either side is 0.
  uint32_t* Pixels() const { return pixels_.data(); }
  uint32_t* PixelAddress(int32_t x, int32_t y) const {
    return Pixels() + (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x));
  }
  uint32_t* RowAddress(int32_t y) const { return PixelAddress(0, y); }

 private:
  TPixelBlock pixels_;
  int32_t height_ = 0;
  int32_t width_ = 0;
};

class TBitmap32 : public TCustomBitmap32 {
 public:
  // A new top-level size also drops the mip levels: their sizes follow from
  // the top level's, so levels of another size could only be read out of
  // bounds later.
  void SetSize(int32_t width, int32_t height) override;

  // Mip levels besides the top level (0: top level only).
  int32_t MipCount() const { return static_cast<int32_t>(mips_.size()); }
  // Pixel block of mip level `i` (1 = first level below the top).
  uint32_t* Mips(int32_t i) const { return mips_[static_cast<size_t>(i - 1)].data(); }
  void ClearMips() { mips_.clear(); }
  // Replaces the mip chain by `count` all-zero levels, sized by the chain
  // rule, for a decoder to fill.
  void ResetMips(int32_t count);

  // Level 0 is the top level, 1..MipCount the mip levels.
  int32_t LevelCount() const { return 1 + MipCount(); }
  TLevelSize LevelSize(int32_t level) const;
  uint32_t* LevelPixels(int32_t level) const { return level == 0 ? Pixels() : Mips(level); }

  // Bitmap := the raw chain in `data` (levels one after the other, each bottom
  // row first, bytes red, green, blue [, alpha]; alpha 255 for 24 bits). With
  // two or more levels the mip chain is replaced. Returns false, leaving the
  // bitmap as it was, when the bit depth is not 24 or 32 or `data` is shorter
  // than the chain (see RawChainBytes); extra bytes after the chain are ignored.
  bool LoadRaw(std::span<const uint8_t> data, int32_t width, int32_t height, int32_t bits_per_pixel,
               int32_t levels);
  // Appends the top level and every mip level in the raw layout; the exact
  // inverse of LoadRaw. `bits_per_pixel` must be 24 or 32.
  void SaveRaw(ByteBuffer& out, int32_t bits_per_pixel) const;

  // Number of mip levels of the full chain: log2 of the larger side, rounded
  // to the nearest integer (256 x 128 gives 8, 100 x 100 gives 7).
  int32_t FullChainMipCount() const;
  // Makes the full mip chain; returns the new MipCount.
  int32_t GenerateMips() { return GenerateMips(FullChainMipCount()); }
  // Makes exactly `target` mip levels: existing levels up to `target` are kept
  // as they are (a DDS file's levels), missing ones are built by a box filter
  // over the top level, levels beyond `target` are dropped.
  int32_t GenerateMips(int32_t target);

  // TGA: uncompressed true colour, top level only, bottom row first.
  void SaveToTga(ByteBuffer& out, int32_t bits_per_pixel) const;
  // Reads TGA files as image editors show them: true colour (15, 16, 24, 32
  // bits), grey (8 bits, 16 with alpha) and colour-mapped, raw and
  // run-length, in any origin, with an image ID field and a TGA 2.0 footer.
  // Other forms throw PictureFormError; a file cut short throws PictureCutOff.
  void LoadFromTga(std::span<const uint8_t> file);

  // DDS: uncompressed 24- or 32-bit surface with every mip level.
  void SaveToDds(ByteBuffer& out, int32_t bits_per_pixel) const;
  // Reads 2D DDS files with their mip levels: uncompressed surfaces of up to
  // 8 bits per channel (the masks decide the channels), the DX10 header's
  // 8-bit RGBA/BGRA/BGRX forms, BC1 to BC5 and BC7. Other forms throw
  // PictureFormError; a file cut short throws PictureCutOff.
  void LoadFromDds(std::span<const uint8_t> file);

  // PNG of the top level, in the most compact lossless colour type. Throws
  // PngError for an empty bitmap and for one LoadFromPng would refuse
  // (beyond the picture limits).
  void SaveToPng(ByteBuffer& out) const;
  // Any standard PNG; throws PngError when libspng rejects it.
  void LoadFromPng(std::span<const uint8_t> file);

 private:
  // Fills mip level `level` (already allocated, zero) by the box filter over
  // the top level; with `box_sums`, also keeps each pixel's four byte sums.
  void BoxFilterLevel(int32_t level, std::vector<uint32_t>* box_sums);

  std::vector<TPixelBlock> mips_;
};

}  // namespace quarvel
