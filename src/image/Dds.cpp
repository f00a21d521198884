// DDS files: writing uncompressed 24- and 32-bit surfaces with their mip
// levels, and reading 2D textures as image editors save them.
//
// Layout: "DDS ", a 124-byte header whose pixel format either has channel
// masks (uncompressed) or a FourCC naming a compression; the FourCC "DX10"
// adds a 20-byte header with a DXGI format. The levels follow, top level
// first, rows top first; block-compressed levels are 4 x 4 blocks, row of
// blocks by row of blocks. BC1 to BC3 are decoded by libsquish, BC7 by Bc7.cpp.
//
// The files this program writes (BGRA with alpha, or BGR) are read as they
// always were; so are files whose writer left the masks empty.
#include <squish.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "image/Bc7.h"
#include "image/Bitmap32.h"
#include "image/DdsTexture.h"
#include "image/FilePixels.h"
#include "image/KeptTexture.h"
#include "image/TextureFormat.h"
#include "util/ByteReader.h"

namespace quarvel {

namespace {

constexpr size_t kDdsHeaderSize = 128;
constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDdsHeaderStructSize = 124;
constexpr uint32_t kDdsFlagsNoMips = 0x00081007;  // caps, height, width, pixel format, linear size
constexpr uint32_t kDdsFlagMipMapCount = 0x00020000;
constexpr uint32_t kDdsPixelFormatSize = 32;
constexpr uint32_t kDdsPfRgb = 0x40;
constexpr uint32_t kDdsPfAlphaPixels = 0x1;
constexpr uint32_t kDdsCapsTexture = 0x00001000;
constexpr uint32_t kDdsCapsMipMapComplex = 0x00401008;  // texture, mip-map, complex

// Header offsets read by the loader.
constexpr size_t kOffsetFlags = 8;
constexpr size_t kOffsetHeight = 12;
constexpr size_t kOffsetWidth = 16;
constexpr size_t kOffsetDepth = 24;
constexpr size_t kOffsetMipMapCount = 28;
constexpr size_t kOffsetPixelFormatFlags = 80;
constexpr size_t kOffsetFourCc = 84;
constexpr size_t kOffsetBitCount = 88;
constexpr size_t kOffsetMasks = 92;  // red, green, blue, alpha
constexpr size_t kOffsetCaps2 = 112;

constexpr uint32_t kDdsFlagDepth = 0x00800000;
constexpr uint32_t kDdsPfAlphaOnly = 0x2;
constexpr uint32_t kDdsPfFourCc = 0x4;
constexpr uint32_t kDdsPfLuminance = 0x20000;
constexpr uint32_t kDdsCaps2CubeMap = 0x200;
constexpr uint32_t kDdsCaps2Volume = 0x200000;

// The DX10 header follows the 128 bytes when the FourCC is "DX10".
constexpr size_t kDx10HeaderSize = 20;
constexpr uint32_t kDx10ResourceTexture3D = 4;
constexpr uint32_t kDx10MiscTextureCube = 0x4;

constexpr uint32_t FourCc(const char (&code)[5]) {
  return uint32_t{static_cast<uint8_t>(code[0])} | (uint32_t{static_cast<uint8_t>(code[1])} << 8) |
         (uint32_t{static_cast<uint8_t>(code[2])} << 16) | (uint32_t{static_cast<uint8_t>(code[3])} << 24);
}

constexpr const char* kCompressedAdvice = "save it uncompressed (32-bit BGRA) or as DXT1/DXT5";
constexpr const char* kChannelAdvice = "save it with 8 bits per channel (32-bit BGRA)";
constexpr const char* kTextureAdvice = "save a single 2D texture (32-bit BGRA or DXT1/DXT5)";

enum class DdsLayout { Bgra32, Bgr24, Masked, Bc1, Bc2, Bc3, Bc4, Bc5, Bc7 };

// One channel of a masked pixel: its bits in the pixel value, and the value
// it takes when the mask is empty (0 for colour, 255 for alpha).
struct DdsChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  uint8_t absent = 0;

  static DdsChannel Of(uint32_t mask, uint8_t absent) {
    DdsChannel c;
    c.mask = mask;
    c.absent = absent;
    if (mask != 0) {
      c.shift = std::countr_zero(mask);
      c.max = mask >> c.shift;
    }
    return c;
  }
  uint32_t From(uint32_t value) const {
    if (!mask) return absent;
    const uint32_t v = (value & mask) >> shift;
    return max == 255 ? v : ScaleChannel(v, max);
  }
};

struct DdsForm {
  DdsLayout layout = DdsLayout::Bgra32;
  // Bytes per pixel (uncompressed) or per 4 x 4 block (BC1 to BC5).
  int32_t bytes = 4;
  DdsChannel red, green, blue, alpha;

  bool BlockCompressed() const { return layout >= DdsLayout::Bc1; }
  // Pixels `n` bytes of the file can describe.
  uint64_t DescribablePixels(uint64_t n) const {
    return BlockCompressed() ? n / static_cast<uint64_t>(bytes) * 16 : n / static_cast<uint64_t>(bytes);
  }
};

DdsForm BlockForm(DdsLayout layout) {
  DdsForm form;
  form.layout = layout;
  form.bytes = layout == DdsLayout::Bc1 || layout == DdsLayout::Bc4 ? 8 : 16;
  return form;
}

DdsForm MaskedForm(int32_t bytes, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  DdsForm form;
  form.layout = DdsLayout::Masked;
  form.bytes = bytes;
  form.red = DdsChannel::Of(red, 0);
  form.green = DdsChannel::Of(green, 0);
  form.blue = DdsChannel::Of(blue, 0);
  form.alpha = DdsChannel::Of(alpha, 255);
  return form;
}

// The form of an uncompressed pixel format: the flags say which masks hold
// channels, the masks where they lie in the pixel value.
DdsForm UncompressedForm(uint32_t flags, uint32_t bit_count, std::array<uint32_t, 4> masks) {
  if (!(flags & (kDdsPfRgb | kDdsPfLuminance | kDdsPfAlphaOnly)))
    throw PictureFormError("a DDS of an unknown pixel format", kCompressedAdvice);
  if (bit_count != 8 && bit_count != 16 && bit_count != 24 && bit_count != 32)
    throw PictureFormError(ABits(bit_count) + "-per-pixel DDS", kChannelAdvice);
  // 8-bit luminance is grey whatever the masks say: some writers leave
  // junk in them.
  if ((flags & kDdsPfLuminance) && !(flags & kDdsPfRgb) && bit_count == 8) return MaskedForm(1, 0xFF, 0xFF, 0xFF, 0);
  const uint32_t alpha = flags & (kDdsPfAlphaPixels | kDdsPfAlphaOnly) ? masks[3] : 0;
  // The layout this program writes, read the way it always was.
  const bool standard_colour = masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF;
  if (flags & kDdsPfRgb) {
    if (bit_count == 32 && standard_colour && (flags & kDdsPfAlphaPixels) && alpha == 0xFF000000) {
      DdsForm form;
      form.layout = DdsLayout::Bgra32;
      return form;
    }
    if (bit_count == 24 && standard_colour) {
      DdsForm form;
      form.layout = DdsLayout::Bgr24;
      form.bytes = 3;
      return form;
    }
  }
  for (uint32_t mask : {masks[0], masks[1], masks[2], alpha})
    if (bit_count < 32 && (mask >> bit_count) != 0)
      throw PictureFormError("a DDS whose channel masks lie outside its " + Bits(bit_count) + " pixels",
                             kChannelAdvice);
  for (uint32_t mask : {masks[0], masks[1], masks[2], alpha})
    if (std::popcount(mask) > 8)
      throw PictureFormError(ABits(static_cast<uint32_t>(std::popcount(mask))) + "-per-channel DDS",
                             kChannelAdvice);
  const int32_t bytes = static_cast<int32_t>(bit_count / 8);
  if (flags & kDdsPfRgb) {
    // Writers that leave the masks empty mean the usual blue, green, red
    // [, alpha] bytes (the only layout older readers knew).
    if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0 && bit_count >= 24)
      return MaskedForm(bytes, 0x00FF0000, 0x0000FF00, 0x000000FF,
                        bit_count == 32 && (flags & kDdsPfAlphaPixels) ? 0xFF000000 : 0);
  }
  // Without any mask every pixel would come out black.
  const uint32_t colour = flags & (kDdsPfRgb | kDdsPfLuminance) ? masks[0] | masks[1] | masks[2] : 0;
  if (colour == 0 && alpha == 0)
    throw PictureFormError("a DDS whose pixel format has no channel masks", kCompressedAdvice);
  if (flags & kDdsPfRgb) return MaskedForm(bytes, masks[0], masks[1], masks[2], alpha);
  if (flags & kDdsPfLuminance) return MaskedForm(bytes, masks[0], masks[0], masks[0], alpha);
  return MaskedForm(bytes, 0, 0, 0, alpha);
}

// DXGI formats of the DX10 header.
DdsForm DxgiForm(uint32_t format) {
  switch (format) {
    case 27: case 28: case 29:  // R8G8B8A8 typeless, UNORM, SRGB: bytes taken as they are
      return MaskedForm(4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    case 87: case 90: case 91:  // B8G8R8A8 UNORM, typeless, SRGB
      return MaskedForm(4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    case 88: case 92: case 93:  // B8G8R8X8 UNORM, typeless, SRGB
      return MaskedForm(4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    case 70: case 71: case 72: return BlockForm(DdsLayout::Bc1);
    case 73: case 74: case 75: return BlockForm(DdsLayout::Bc2);
    case 76: case 77: case 78: return BlockForm(DdsLayout::Bc3);
    case 79: case 80: return BlockForm(DdsLayout::Bc4);
    case 82: case 83: return BlockForm(DdsLayout::Bc5);
    case 81: throw PictureFormError("a signed BC4-compressed DDS", kCompressedAdvice);
    case 84: throw PictureFormError("a signed BC5-compressed DDS", kCompressedAdvice);
    case 94: case 95: case 96: throw PictureFormError("a BC6H-compressed DDS", kCompressedAdvice);
    case 97: case 98: case 99: return BlockForm(DdsLayout::Bc7);
    default: break;
  }
  if (format >= 1 && format <= 8) throw PictureFormError("a 32-bit-per-channel DDS", kChannelAdvice);
  if (format >= 9 && format <= 14) throw PictureFormError("a 16-bit-per-channel DDS", kChannelAdvice);
  throw PictureFormError("a DDS in DXGI format " + std::to_string(format), kCompressedAdvice);
}

DdsForm FourCcForm(uint32_t code) {
  switch (code) {
    case FourCc("DXT1"): return BlockForm(DdsLayout::Bc1);
    case FourCc("DXT3"): return BlockForm(DdsLayout::Bc2);
    case FourCc("DXT5"): return BlockForm(DdsLayout::Bc3);
    case FourCc("ATI1"): case FourCc("BC4U"): return BlockForm(DdsLayout::Bc4);
    case FourCc("ATI2"): case FourCc("BC5U"): return BlockForm(DdsLayout::Bc5);
    case FourCc("DXT2"): case FourCc("DXT4"):
      throw PictureFormError("a premultiplied-alpha DDS (DXT2/DXT4)", kCompressedAdvice);
    case FourCc("BC4S"): throw PictureFormError("a signed BC4-compressed DDS", kCompressedAdvice);
    case FourCc("BC5S"): throw PictureFormError("a signed BC5-compressed DDS", kCompressedAdvice);
    case 36: throw PictureFormError("a 16-bit-per-channel DDS", kChannelAdvice);  // A16B16G16R16
    case 110: throw PictureFormError("a signed 16-bit-per-channel DDS", kChannelAdvice);
    case 111: case 112: case 113: case 114: case 115: case 116:  // R16F to A32B32G32R32F
      throw PictureFormError("a floating-point DDS", kChannelAdvice);
    default: break;
  }
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(code >> (8 * i));
    if (c < 0x20 || c > 0x7E) throw PictureFormError("a DDS in D3D format " + std::to_string(code), kCompressedAdvice);
    text += c;
  }
  throw PictureFormError("a DDS compressed as \"" + text + "\"", kCompressedAdvice);
}

// 16 values 0..255 of a BC4 block (the layout of a DXT5 alpha block), row by
// row. libsquish decodes it as the alpha half of a DXT5 block; its own BC4
// mode decodes the block as colours.
void DecodeBc4(const uint8_t* block, uint8_t* values) {
  uint8_t dxt5[16] = {};
  std::memcpy(dxt5, block, 8);
  uint8_t rgba[64];
  squish::Decompress(rgba, dxt5, squish::kDxt5);
  for (int i = 0; i < 16; ++i) values[i] = rgba[4 * i + 3];
}

// One 4 x 4 block as 16 pixels 0xAARRGGBB, row by row.
void DecodeBlock(DdsLayout layout, const uint8_t* block, uint32_t* out) {
  uint8_t rgba[64];
  switch (layout) {
    case DdsLayout::Bc4: {
      uint8_t grey[16];
      DecodeBc4(block, grey);
      for (int i = 0; i < 16; ++i) out[i] = 0xFF000000u | grey[i] * 0x010101u;
      return;
    }
    case DdsLayout::Bc5: {  // red and green, blue 0
      uint8_t red[16];
      uint8_t green[16];
      DecodeBc4(block, red);
      DecodeBc4(block + 8, green);
      for (int i = 0; i < 16; ++i) out[i] = 0xFF000000u | (uint32_t{red[i]} << 16) | (uint32_t{green[i]} << 8);
      return;
    }
    case DdsLayout::Bc7: return DecodeBc7Block(block, out);
    case DdsLayout::Bc1: squish::Decompress(rgba, block, squish::kDxt1); break;
    case DdsLayout::Bc2: squish::Decompress(rgba, block, squish::kDxt3); break;
    default: squish::Decompress(rgba, block, squish::kDxt5); break;
  }
  for (int i = 0; i < 16; ++i)
    out[i] = (uint32_t{rgba[4 * i + 3]} << 24) | (uint32_t{rgba[4 * i]} << 16) | (uint32_t{rgba[4 * i + 1]} << 8) |
             rgba[4 * i + 2];
}

// Bytes of one level of `size` in `form`.
uint64_t FormLevelBytes(const DdsForm& form, TLevelSize size) {
  const uint64_t bytes = static_cast<uint64_t>(form.bytes);
  if (form.BlockCompressed())
    return ((static_cast<uint64_t>(size.width) + 3) / 4) * ((static_cast<uint64_t>(size.height) + 3) / 4) * bytes;
  return size.Pixels() * bytes;
}

// Reads one level of `size` into `pixels` (row 0 first); the file holds it.
void ReadLevel(ByteReader& in, const DdsForm& form, uint32_t* pixels, TLevelSize size) {
  const size_t width = static_cast<size_t>(size.width);
  switch (form.layout) {
    case DdsLayout::Bgra32:
    case DdsLayout::Bgr24:
      for (int32_t y = 0; y < size.height; ++y)
        file_pixels::ReadRow(in, pixels + static_cast<size_t>(y) * width, width, form.bytes);
      return;
    case DdsLayout::Masked:
      for (uint64_t i = 0; i < size.Pixels(); ++i) {
        uint8_t value[4] = {0, 0, 0, 0};
        std::memcpy(value, in.Bytes(static_cast<uint64_t>(form.bytes)).data(), static_cast<size_t>(form.bytes));
        const uint32_t v = ByteReader::Load32(value);
        pixels[i] = (uint32_t{form.alpha.From(v)} << 24) | (uint32_t{form.red.From(v)} << 16) |
                    (uint32_t{form.green.From(v)} << 8) | form.blue.From(v);
      }
      return;
    default: break;
  }
  uint32_t block[16];
  for (int32_t by = 0; by < size.height; by += 4)
    for (int32_t bx = 0; bx < size.width; bx += 4) {
      DecodeBlock(form.layout, in.Bytes(static_cast<uint64_t>(form.bytes)).data(), block);
      for (int32_t y = by; y < std::min(by + 4, size.height); ++y)
        for (int32_t x = bx; x < std::min(bx + 4, size.width); ++x)
          pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)] = block[(y - by) * 4 + (x - bx)];
    }
}

// The pixel format part of a header: what a writer says about its pixels.
struct DdsPixelFormat {
  uint32_t flags = 0;
  uint32_t four_cc = 0;
  uint32_t bit_count = 0;
  std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
};

DdsForm FormOf(const DdsPixelFormat& pf) {
  if (!(pf.flags & kDdsPfFourCc)) return UncompressedForm(pf.flags, pf.bit_count, pf.masks);
  return FourCcForm(pf.four_cc);
}

// A DDS file's header as the loaders use it.
struct DdsSurface {
  DdsForm form;
  TLevelSize top;
  uint32_t levels = 1;      // top included
  uint64_t data_bytes = 0;  // of all levels
  size_t data_at = 0;       // the first pixel byte
};

// The form of the file's pixels; throws PictureFormError for textures and
// forms this program does not read. `in` is left at the first pixel byte.
DdsForm ReadForm(ByteReader& in) {
  const std::span<const uint8_t> header = in.Bytes(kDdsHeaderSize);
  auto at = [&](size_t offset) { return ByteReader::Load32(header.data() + offset); };
  if (at(0) != kDdsMagic) throw PictureFormError("not a DDS file (it does not begin with \"DDS \")",
                                                  "save it as DDS, or name it after its kind");
  const uint32_t caps2 = at(kOffsetCaps2);
  if (caps2 & kDdsCaps2CubeMap) throw PictureFormError("a cube-map DDS", kTextureAdvice);
  if ((caps2 & kDdsCaps2Volume) || ((at(kOffsetFlags) & kDdsFlagDepth) && at(kOffsetDepth) > 1))
    throw PictureFormError("a volume-texture DDS", kTextureAdvice);
  DdsPixelFormat pf;
  pf.flags = at(kOffsetPixelFormatFlags);
  pf.four_cc = at(kOffsetFourCc);
  pf.bit_count = at(kOffsetBitCount);
  for (size_t k = 0; k < 4; ++k) pf.masks[k] = at(kOffsetMasks + 4 * k);
  if (!(pf.flags & kDdsPfFourCc) || pf.four_cc != FourCc("DX10")) return FormOf(pf);
  if (!in.Has(kDx10HeaderSize)) throw PictureCutOff("the file ends inside its DX10 header");
  const uint32_t format = in.U32();
  const uint32_t dimension = in.U32();
  const uint32_t misc = in.U32();
  const uint32_t array_size = in.U32();
  in.Skip(4);
  if (misc & kDx10MiscTextureCube) throw PictureFormError("a cube-map DDS", kTextureAdvice);
  if (dimension == kDx10ResourceTexture3D) throw PictureFormError("a volume-texture DDS", kTextureAdvice);
  if (array_size > 1)
    throw PictureFormError("a texture-array DDS of " + std::to_string(array_size) + " textures", kTextureAdvice);
  return DxgiForm(format);
}

// Reads the headers; throws PictureCutOff when the file ends before the
// levels they announce do, before anything of the picture is allocated.
// Empty for a size this program does not read.
std::optional<DdsSurface> ReadSurface(std::span<const uint8_t> file) {
  if (file.size() < kDdsHeaderSize)
    throw PictureCutOff("the file ends inside its " + std::to_string(kDdsHeaderSize) + "-byte header");
  ByteReader in(file);
  DdsSurface surface;
  surface.form = ReadForm(in);
  surface.data_at = in.Pos();
  auto at = [&](size_t offset) { return ByteReader::Load32(file.data() + offset); };
  const uint32_t height = at(kOffsetHeight);
  const uint32_t width = at(kOffsetWidth);
  const uint32_t mip_map_count = at(kOffsetMipMapCount);
  if (mip_map_count > kMaxDdsLevels || width > kMaxPictureSide || height > kMaxPictureSide) return std::nullopt;
  surface.top = {static_cast<int32_t>(width), static_cast<int32_t>(height)};
  surface.levels = std::max<uint32_t>(mip_map_count, 1);
  TLevelSize size = surface.top;
  for (uint32_t level = 0; level < surface.levels; ++level, size = NextMipLevel(size))
    surface.data_bytes += FormLevelBytes(surface.form, size);
  if (!in.Has(surface.data_bytes))
    throw PictureCutOff("its " + std::to_string(surface.levels) +
                        (surface.levels == 1 ? " level needs " : " levels need ") +
                        std::to_string(surface.data_bytes) + " bytes after the header, the file has " +
                        std::to_string(in.Remaining()));
  if (!FitsPictureLimits(width, height)) return std::nullopt;
  return surface;
}

void AppendHeader(ByteBuffer& out, TLevelSize top, int32_t mip_count, uint64_t top_bytes, const DdsPixelFormat& pf) {
  const bool has_mips = mip_count > 0;
  AppendU32(out, kDdsMagic);
  AppendU32(out, kDdsHeaderStructSize);
  AppendU32(out, has_mips ? kDdsFlagsNoMips | kDdsFlagMipMapCount : kDdsFlagsNoMips);
  AppendU32(out, static_cast<uint32_t>(top.height));
  AppendU32(out, static_cast<uint32_t>(top.width));
  // The linear size of the top level (it wraps for images above 4 GiB, which
  // no DDS reader could hold anyway).
  AppendU32(out, static_cast<uint32_t>(top_bytes));
  AppendU32(out, 0);  // depth
  AppendU32(out, has_mips ? static_cast<uint32_t>(mip_count + 1) : 0);
  for (int i = 0; i < 11; ++i) AppendU32(out, 0);  // reserved
  AppendU32(out, kDdsPixelFormatSize);
  AppendU32(out, pf.flags);
  AppendU32(out, pf.four_cc);
  AppendU32(out, pf.bit_count);
  for (uint32_t mask : pf.masks) AppendU32(out, mask);
  AppendU32(out, has_mips ? kDdsCapsMipMapComplex : kDdsCapsTexture);
  for (int i = 0; i < 4; ++i) AppendU32(out, 0);  // caps 2 to 4, reserved
}

// The pixel format a texture's DDS file is written in: the texture's own
// layout, so that its levels go into the file as they are stored (with
// their rows reversed). Formats 0 and 1 keep the BGR and BGRA files this
// program always wrote. The X byte of format 2 and the X bit of format 3 get
// no mask: readers show the X8B8G8R8 and X1R5G5B5 forms without alpha, and
// the bytes go into the file unchanged all the same.
DdsPixelFormat OwnPixelFormat(const TextureFormat& format) {
  switch (format.layout) {
    case TextureLayout::Rgb8: return {kDdsPfRgb, 0, 24, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}};
    case TextureLayout::Rgba8:
      return {kDdsPfRgb | kDdsPfAlphaPixels, 0, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}};
    case TextureLayout::Rgbx8: return {kDdsPfRgb, 0, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}};
    case TextureLayout::Xrgb1555: return {kDdsPfRgb, 0, 16, {0x7C00, 0x03E0, 0x001F, 0}};
    case TextureLayout::Argb1555: return {kDdsPfRgb | kDdsPfAlphaPixels, 0, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}};
    case TextureLayout::Rgb565: return {kDdsPfRgb, 0, 16, {0xF800, 0x07E0, 0x001F, 0}};
    case TextureLayout::Alpha8: return {kDdsPfAlphaOnly, 0, 8, {0, 0, 0, 0xFF}};
    case TextureLayout::Dxt1: return {kDdsPfFourCc, FourCc("DXT1"), 0, {}};
    case TextureLayout::Dxt3: return {kDdsPfFourCc, FourCc("DXT3"), 0, {}};
  }
  throw std::logic_error("a texture layout without a DDS form");
}

bool SameChannel(const DdsChannel& a, const DdsChannel& b) { return a.mask == b.mask; }

// True when a file of `form` stores its levels as the texture does (rows
// aside): same layout, bytes and channels.
bool StoresAsTexture(const DdsForm& form, const TextureFormat& format) {
  if (format.layout == TextureLayout::Rgb8 || format.layout == TextureLayout::Rgba8) return false;
  const DdsForm own = FormOf(OwnPixelFormat(format));
  if (form.layout != own.layout || form.bytes != own.bytes) return false;
  return form.BlockCompressed() || (SameChannel(form.red, own.red) && SameChannel(form.green, own.green) &&
                                    SameChannel(form.blue, own.blue) && SameChannel(form.alpha, own.alpha));
}

}  // namespace

void TBitmap32::SaveToDds(ByteBuffer& out, int32_t bits_per_pixel) const {
  const int32_t bytes_per_pixel = file_pixels::FileBytesPerPixel(bits_per_pixel);
  const TextureFormat& format = *FindTextureFormat(bytes_per_pixel == 4 ? 1 : 0);
  AppendHeader(out, LevelSize(0), MipCount(), LevelSize(0).Pixels() * static_cast<uint64_t>(bytes_per_pixel),
               OwnPixelFormat(format));
  for (int32_t level = 0; level < LevelCount(); ++level) {
    const TLevelSize size = LevelSize(level);
    const uint32_t* pixels = LevelPixels(level);
    for (int32_t y = 0; y < size.height; ++y)
      file_pixels::WriteRow(out, pixels + static_cast<size_t>(y) * static_cast<size_t>(size.width),
                            static_cast<size_t>(size.width), bytes_per_pixel);
  }
}

void TBitmap32::LoadFromDds(std::span<const uint8_t> file) {
  const std::optional<DdsSurface> surface = ReadSurface(file);
  if (!surface) return SetSize(0, 0);
  ByteReader in(file);
  in.Seek(surface->data_at);
  SetSize(surface->top.width, surface->top.height);
  ResetMips(static_cast<int32_t>(surface->levels) - 1);
  for (int32_t level = 0; level < LevelCount(); ++level)
    ReadLevel(in, surface->form, LevelPixels(level), LevelSize(level));
}

bool SaveTextureDds(const TextureFormat& format, const TBitmap32& bitmap, std::span<const uint8_t> stored,
                    ByteBuffer& out) {
  if (format.layout == TextureLayout::Rgb8 || format.layout == TextureLayout::Rgba8) {
    bitmap.SaveToDds(out, format.layout == TextureLayout::Rgb8 ? 24 : 32);
    return true;
  }
  const TLevelSize top = bitmap.LevelSize(0);
  AppendHeader(out, top, bitmap.MipCount(), LevelBytes(format, top), OwnPixelFormat(format));
  bool as_stored = true;
  size_t at = 0;
  for (int32_t level = 0; level < bitmap.LevelCount(); ++level) {
    const TLevelSize size = bitmap.LevelSize(level);
    const size_t bytes = static_cast<size_t>(LevelBytes(format, size));
    const size_t start = out.size();
    if (HasTopFirstOrder(format, size)) {
      out.insert(out.end(), stored.begin() + static_cast<ptrdiff_t>(at),
                 stored.begin() + static_cast<ptrdiff_t>(at + bytes));
      ReverseRows(format, std::span<uint8_t>(out).subspan(start, bytes), size);
    } else {
      // No block order shows this level top row first: its picture is
      // compressed again, top row first, and the kept bytes stand behind it.
      std::vector<uint32_t> flipped(static_cast<size_t>(size.Pixels()));
      const size_t width = static_cast<size_t>(size.width);
      for (size_t y = 0; y < static_cast<size_t>(size.height); ++y)
        std::copy_n(bitmap.LevelPixels(level) + y * width, width,
                    flipped.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(size.height) - 1 - y) * width));
      EncodeNotes notes;
      EncodeLevel(format, flipped.data(), size, out, Compression::Fast, notes);
      as_stored = false;
    }
    at += bytes;
  }
  return as_stored;
}

std::optional<std::vector<std::span<const uint8_t>>> DdsTextureLevels(std::span<const uint8_t> file,
                                                                      const TextureFormat& format) {
  const std::optional<DdsSurface> surface = ReadSurface(file);
  if (!surface || !StoresAsTexture(surface->form, format)) return std::nullopt;
  std::vector<std::span<const uint8_t>> levels;
  ByteReader in(file);
  in.Seek(surface->data_at);
  TLevelSize size = surface->top;
  for (uint32_t level = 0; level < surface->levels; ++level, size = NextMipLevel(size))
    levels.push_back(in.Bytes(FormLevelBytes(surface->form, size)));
  return levels;
}

void AddKeptToDds(ByteBuffer& dds, std::span<const uint8_t> record) { AppendBytes(dds, record.data(), record.size()); }

std::optional<std::span<const uint8_t>> FindKeptInDds(std::span<const uint8_t> file) {
  std::optional<DdsSurface> surface;
  try {
    surface = ReadSurface(file);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  if (!surface) return std::nullopt;
  return file.subspan(surface->data_at + static_cast<size_t>(surface->data_bytes));
}

}  // namespace quarvel
