// The picture loaders: PNG (through libspng), TGA and DDS, on arbitrary
// bytes. The first byte picks the loader; a picture that loads is written
// again and must load back to the same pixels, and its mip levels (block
// compressed or not) must go through the raw layout and back unchanged, and
// a record of kept texture bytes in it is looked for. Forms the loaders
// refuse by name (PictureFormError) and files cut off end the input. Each
// input is converted twice, and both conversions must give the same bytes
// and messages.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "FuzzSupport.h"
#include "image/Bitmap32.h"
#include "image/KeptTexture.h"

using quarvel::TBitmap32;
namespace fuzz = quarvel::fuzz;

namespace {

void CheckSameTopLevel(const TBitmap32& a, const TBitmap32& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) std::abort();
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      if (*a.PixelAddress(x, y) != *b.PixelAddress(x, y)) std::abort();
}

// Loads the picture the input holds and, when it loads and is small
// enough, writes it as a PNG file, which must load back to the same pixels.
fuzz::Conversion LoadAndSave(const uint8_t* data, size_t size) {
  fuzz::Conversion result;
  std::span<const uint8_t> file(data + 1, size - 1);
  TBitmap32 bitmap;
  try {
    switch (data[0] % 3) {
      case 0: bitmap.LoadFromPng(file); break;
      case 1: bitmap.LoadFromTga(file); break;
      default: bitmap.LoadFromDds(file); break;
    }
  } catch (const quarvel::PngError& e) {
    result.messages = e.what();
    return result;
  } catch (const quarvel::PictureFormError& e) {
    result.messages = e.what();
    return result;
  } catch (const quarvel::PictureCutOff& e) {
    result.messages = e.what();
    return result;
  }
  // A record of kept texture bytes, as insertion reads it: never trusted.
  static constexpr const char* kKinds[] = {"png", "tga", "dds"};
  if (const auto kept = quarvel::FindKept(kKinds[data[0] % 3], file)) result.messages += std::to_string(kept->bytes.size());
  if (bitmap.MipCount() > 0 && bitmap.Width() * int64_t{bitmap.Height()} <= (1 << 16)) {
    quarvel::ByteBuffer raw;
    bitmap.SaveRaw(raw, 32);
    TBitmap32 chain;
    if (!chain.LoadRaw(raw, bitmap.Width(), bitmap.Height(), 32, bitmap.LevelCount())) std::abort();
    quarvel::ByteBuffer again;
    chain.SaveRaw(again, 32);
    if (again != raw) std::abort();
    result.bytes.assign(raw.begin(), raw.end());
  }
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0 || bitmap.Width() * int64_t{bitmap.Height()} > (1 << 16))
    return result;
  quarvel::ByteBuffer png;
  bitmap.SaveToPng(png);
  TBitmap32 back;
  back.LoadFromPng(png);
  CheckSameTopLevel(bitmap, back);
  result.bytes.insert(result.bytes.end(), png.begin(), png.end());
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  quarvel::fuzz::RequireSameTwice([&] { return LoadAndSave(data, size); });
  return 0;
}
