// The archive is saved from pieces (elements finished out of order are not
// moved in memory): the file must hold them exactly, in order, also across
// the batches of the gathered write.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/TempDir.h"
#include "platform/FileIO.h"

namespace quarvel {
namespace {

TEST(WriteFileAtomicPieces, WritesEveryPieceInOrder) {
  test::TempDir dir;
  std::string storage;
  std::vector<size_t> sizes;
  for (size_t i = 0; i < 1500; ++i) {
    size_t n = i % 7 == 0 ? 0 : (i * 37) % 300;  // empty pieces among them
    sizes.push_back(n);
    for (size_t k = 0; k < n; ++k) storage += static_cast<char>('a' + (i + k) % 26);
  }
  storage += std::string(3 << 20, 'z');  // one piece larger than a single write may take
  sizes.push_back(3 << 20);
  for (size_t n : {size_t{10}, size_t{300} << 10, size_t{20}}) {  // a large piece between small ones
    storage += std::string(n, static_cast<char>('A' + n % 26));
    sizes.push_back(n);
  }

  std::vector<std::string_view> pieces;
  size_t at = 0;
  for (size_t n : sizes) {
    pieces.emplace_back(storage.data() + at, n);
    at += n;
  }
  // Taken out of order: the file is the pieces as listed, not the storage.
  std::swap(pieces[1], pieces[1200]);
  std::string expected;
  for (std::string_view p : pieces) expected += p;

  WriteFileAtomic(dir / "out.xml", pieces);
  EXPECT_EQ(dir.Read("out.xml"), expected);
}

}  // namespace
}  // namespace quarvel
