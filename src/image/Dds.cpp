// DDS files: uncompressed 24- and 32-bit surfaces with their mip levels.
//
// Only the fields this program needs are read: size, mip-map count, the
// pixel-format flags and the bit count. Magic, header size and channel masks
// are not examined, and the pixel bytes are always blue, green, red[, alpha].
#include "image/Bitmap32.h"
#include "image/FilePixels.h"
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
constexpr size_t kOffsetHeight = 12;
constexpr size_t kOffsetWidth = 16;
constexpr size_t kOffsetMipMapCount = 28;
constexpr size_t kOffsetPixelFormatFlags = 80;
constexpr size_t kOffsetBitCount = 88;

uint32_t U32At(std::span<const uint8_t> header, size_t offset) {
  ByteReader in(header);
  in.seek(offset);
  return in.u32();
}

// 4 for RGB with alpha at 32 bits, 3 for RGB without alpha at 24 bits, 0 for
// anything this reader does not handle (compressed, luminance, 16-bit ...).
int32_t DdsBytesPerPixel(uint32_t flags, uint32_t bit_count) {
  if (!(flags & kDdsPfRgb)) return 0;
  if ((flags & kDdsPfAlphaPixels) && bit_count == 32) return 4;
  if (!(flags & kDdsPfAlphaPixels) && bit_count == 24) return 3;
  return 0;
}

}  // namespace

void TBitmap32::SaveToDds(ByteBuffer& out, int32_t bits_per_pixel) const {
  const int32_t bytes_per_pixel = file_pixels::FileBytesPerPixel(bits_per_pixel);
  const bool has_mips = MipCount() > 0;
  AppendU32(out, kDdsMagic);
  AppendU32(out, kDdsHeaderStructSize);
  AppendU32(out, has_mips ? kDdsFlagsNoMips | kDdsFlagMipMapCount : kDdsFlagsNoMips);
  AppendU32(out, static_cast<uint32_t>(Height()));
  AppendU32(out, static_cast<uint32_t>(Width()));
  // The linear size of the top level (it wraps for images above 4 GiB, which
  // no DDS reader could hold anyway).
  AppendU32(out, static_cast<uint32_t>(LevelSize(0).Pixels() * static_cast<uint64_t>(bytes_per_pixel)));
  AppendU32(out, 0);  // depth
  AppendU32(out, has_mips ? static_cast<uint32_t>(MipCount() + 1) : 0);
  for (int i = 0; i < 11; ++i) AppendU32(out, 0);  // reserved
  AppendU32(out, kDdsPixelFormatSize);
  AppendU32(out, bytes_per_pixel == 4 ? kDdsPfRgb | kDdsPfAlphaPixels : kDdsPfRgb);
  AppendU32(out, 0);  // no FourCC: uncompressed
  AppendU32(out, static_cast<uint32_t>(bits_per_pixel));
  AppendU32(out, 0x00FF0000);  // red mask
  AppendU32(out, 0x0000FF00);  // green mask
  AppendU32(out, 0x000000FF);  // blue mask
  AppendU32(out, bytes_per_pixel == 4 ? 0xFF000000 : 0);
  AppendU32(out, has_mips ? kDdsCapsMipMapComplex : kDdsCapsTexture);
  for (int i = 0; i < 4; ++i) AppendU32(out, 0);  // caps 2 to 4, reserved
  for (int32_t level = 0; level < LevelCount(); ++level) {
    const TLevelSize size = LevelSize(level);
    const uint32_t* pixels = LevelPixels(level);
    for (int32_t y = 0; y < size.Height; ++y)
      file_pixels::WriteRow(out, pixels + static_cast<size_t>(y) * static_cast<size_t>(size.Width),
                            static_cast<size_t>(size.Width), bytes_per_pixel);
  }
}

void TBitmap32::LoadFromDds(std::span<const uint8_t> file) {
  if (file.size() < kDdsHeaderSize) return SetSize(0, 0);
  const std::span<const uint8_t> header = file.first(kDdsHeaderSize);
  const uint32_t height = U32At(header, kOffsetHeight);
  const uint32_t width = U32At(header, kOffsetWidth);
  const uint32_t mip_map_count = U32At(header, kOffsetMipMapCount);
  const int32_t bytes_per_pixel = DdsBytesPerPixel(U32At(header, kOffsetPixelFormatFlags), U32At(header, kOffsetBitCount));
  const bool readable = bytes_per_pixel != 0 && FitsPictureLimits(width, height) && mip_map_count <= kMaxDdsLevels &&
                        file_pixels::FileCanDescribe(uint64_t{width} * height,
                                                     (file.size() - kDdsHeaderSize) / static_cast<uint64_t>(bytes_per_pixel));
  if (!readable) return SetSize(0, 0);

  SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
  ByteReader in(file);
  in.seek(kDdsHeaderSize);
  auto read_level = [&](uint32_t* pixels, TLevelSize size) {
    for (int32_t y = 0; y < size.Height; ++y)
      file_pixels::ReadRow(in, pixels + static_cast<size_t>(y) * static_cast<size_t>(size.Width),
                           static_cast<size_t>(size.Width), bytes_per_pixel);
  };
  read_level(Pixels(), LevelSize(0));
  if (mip_map_count > 1) {
    ClearMips();
    TLevelSize size = LevelSize(0);
    for (uint32_t level = 1; level < mip_map_count; ++level) {
      size = NextMipLevel(size);
      TPixelBlock block(size.Pixels());
      read_level(block.data(), size);
      Mips_.push_back(std::move(block));
    }
  }
}

}  // namespace quarvel
