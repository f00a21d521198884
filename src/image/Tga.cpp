// TGA files: writing uncompressed true-colour images and reading uncompressed
// and run-length ones.
//
// The reader follows the layout this program's files and the games' tools
// use: the pixel data follow the 18-byte header directly (an image ID is not
// skipped) and rows always run from the bottom up, whatever the origin bits of
// the descriptor say.
#include <limits>

#include "image/Bitmap32.h"
#include "image/FilePixels.h"
#include "util/ByteReader.h"

namespace quarvel {

namespace {

constexpr size_t kTgaHeaderSize = 18;
constexpr uint8_t kTgaUncompressedTrueColour = 2;

}  // namespace

void TBitmap32::SaveToTga(ByteBuffer& out, int32_t bits_per_pixel) const {
  const int32_t bytes_per_pixel = file_pixels::FileBytesPerPixel(bits_per_pixel);
  if (Width() > std::numeric_limits<uint16_t>::max() || Height() > std::numeric_limits<uint16_t>::max())
    throw std::length_error("image of " + std::to_string(Width()) + " x " + std::to_string(Height()) +
                            " pixels is too large for a TGA file");
  AppendU8(out, 0);  // no image ID
  AppendU8(out, 0);  // no colour map
  AppendU8(out, kTgaUncompressedTrueColour);
  for (int i = 0; i < 5; ++i) AppendU8(out, 0);  // colour-map fields (no colour map)
  AppendU16(out, 0);                              // x origin
  AppendU16(out, 0);                              // y origin
  AppendU16(out, static_cast<uint16_t>(Width()));
  AppendU16(out, static_cast<uint16_t>(Height()));
  AppendU8(out, static_cast<uint8_t>(bits_per_pixel));
  AppendU8(out, 0);  // descriptor: origin bottom left, no alpha bits declared (also for 32 bits)
  for (int32_t y = Height() - 1; y >= 0; --y)
    file_pixels::WriteRow(out, RowAddress(y), static_cast<size_t>(Width()), bytes_per_pixel);
}

void TBitmap32::LoadFromTga(std::span<const uint8_t> file) {
  if (file.size() < kTgaHeaderSize) return SetSize(0, 0);
  ByteReader in(file);
  in.skip(2);
  const uint8_t image_type = in.u8();
  in.skip(9);
  const uint16_t width = in.u16();
  const uint16_t height = in.u16();
  const uint8_t depth = in.u8();
  in.skip(1);
  // Depths other than 24 and 32 would fill a pixel only partly or overflow
  // it; such a file counts as unreadable.
  if ((depth != 24 && depth != 32) || !FitsPictureLimits(width, height)) return SetSize(0, 0);
  const int32_t bytes_per_pixel = depth / 8;
  // A run packet of 1 + b bytes stands for up to 128 pixels.
  const uint64_t describable = image_type == kTgaUncompressedTrueColour
                                   ? in.remaining() / static_cast<uint64_t>(bytes_per_pixel)
                                   : in.remaining() * 128;
  if (!file_pixels::FileCanDescribe(uint64_t{width} * height, describable)) return SetSize(0, 0);
  SetSize(width, height);
  if (width == 0 || height == 0) return;

  if (image_type == kTgaUncompressedTrueColour) {
    for (int32_t y = height - 1; y >= 0; --y) file_pixels::ReadRow(in, RowAddress(y), width, bytes_per_pixel);
    return;
  }

  // Every other type is read as run-length packets (the layout of type 10).
  // Packets run on across row ends; decoding stops at the last pixel, even
  // inside a packet, or where the file ends.
  const uint64_t total = uint64_t{width} * height;
  uint64_t stored = 0;
  int32_t x = 0;
  int32_t y = height - 1;
  auto store = [&](uint32_t pixel, uint64_t count) {
    for (; count > 0 && stored < total; --count, ++stored) {
      if (x == width) {
        x = 0;
        --y;
      }
      *PixelAddress(x++, y) = pixel;
    }
  };
  while (stored < total && !in.atEnd()) {
    const uint8_t packet = in.u8();
    if (packet < 128) {
      for (int i = 0; i <= packet && stored < total; ++i) store(file_pixels::Read(in, bytes_per_pixel), 1);
    } else {
      store(file_pixels::Read(in, bytes_per_pixel), packet - 127u);
    }
  }
  // Pixels a short file never reached are zero, also when the bitmap kept
  // its block because the size did not change.
  store(0, total - stored);
}

}  // namespace quarvel
