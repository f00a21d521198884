// Inputs found by fuzzing, kept as fixtures so the faults stay fixed.
#include <gtest/gtest.h>

#include "image/Bitmap32.h"
#include "util/FileIO.h"

namespace quarvel {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  size_t size = 0;
  auto bytes = ReadWholeFile(std::string(QUARVEL_SOURCE_DIR) + "/tests/fixtures/fuzz/" + name, &size);
  bytes.resize(size);
  return bytes;
}

// A 22-byte run-length TGA whose header claims 15104 x 15104 pixels: zero
// filling a gigabyte for it took seconds. Such a file cannot describe its
// picture and counts as unreadable.
TEST(FuzzRegression, TgaClaimingAHugePictureIsUnreadableAtOnce) {
  TBitmap32 bitmap;
  bitmap.LoadFromTga(Fixture("tga-huge-claim.tga"));
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);
}

}  // namespace
}  // namespace quarvel
