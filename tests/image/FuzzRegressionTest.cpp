// Inputs found by fuzzing, kept as fixtures so the faults stay fixed.
#include <gtest/gtest.h>

#include "image/Bitmap32.h"
#include "platform/FileBuffer.h"

namespace quarvel {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  const FileBuffer file = FileBuffer::Read(std::string(QUARVEL_SOURCE_DIR) + "/tests/fixtures/fuzz/" + name);
  return std::vector<uint8_t>(file.data(), file.data() + file.size());
}

// A 22-byte TGA whose header claims 15104 x 15104 pixels: zero filling a
// gigabyte for it took seconds. Its image type (254) is no TGA type and is
// refused by name; as a run-length file (type 10) it cannot describe its
// picture and is refused as cut off before anything is allocated.
TEST(FuzzRegression, TgaClaimingAHugePictureIsUnreadableAtOnce) {
  std::vector<uint8_t> file = Fixture("tga-huge-claim.tga");
  TBitmap32 bitmap;
  EXPECT_THROW(bitmap.LoadFromTga(file), PictureFormError);
  file[2] = 10;
  EXPECT_THROW(bitmap.LoadFromTga(file), PictureCutOff);
  EXPECT_EQ(bitmap.Width(), 0);
}

}  // namespace
}  // namespace quarvel
