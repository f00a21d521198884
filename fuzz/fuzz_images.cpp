// The picture loaders: PNG (through libspng), TGA and DDS, on arbitrary
// bytes. The first byte picks the loader; a picture that loads is written
// again and must load back to the same pixels, and its mip levels (block
// compressed or not) must go through the raw layout and back unchanged.
// Forms the loaders refuse by name (PictureFormError) end the input.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "FuzzSupport.h"
#include "image/Bitmap32.h"

using quarvel::TBitmap32;

namespace {

void CheckSameTopLevel(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) std::abort();
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (*a.PixelAddress(x, y) != *b.PixelAddress(x, y)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::span<const uint8_t> file(data + 1, size - 1);
  TBitmap32 bitmap;
  try {
    switch (data[0] % 3) {
      case 0: bitmap.LoadFromPng(file); break;
      case 1: bitmap.LoadFromTga(file); break;
      default: bitmap.LoadFromDds(file); break;
    }
  } catch (const quarvel::PngError&) {
    return 0;
  } catch (const quarvel::PictureFormError&) {
    return 0;
  }
  if (bitmap.MipCount() > 0 && bitmap.Width() * int64_t{bitmap.Height()} <= (1 << 16)) {
    quarvel::ByteBuffer raw;
    bitmap.SaveRaw(raw, 32);
    TBitmap32 chain;
    if (!chain.LoadRaw(raw, bitmap.Width(), bitmap.Height(), 32, bitmap.LevelCount())) std::abort();
    quarvel::ByteBuffer again;
    chain.SaveRaw(again, 32);
    if (again != raw) std::abort();
  }
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0 || bitmap.Width() * int64_t{bitmap.Height()} > (1 << 16)) return 0;
  quarvel::ByteBuffer png;
  bitmap.SaveToPng(png);
  TBitmap32 back;
  back.LoadFromPng(png);
  CheckSameTopLevel(bitmap, back);
  return 0;
}
