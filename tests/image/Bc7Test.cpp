// BC7 blocks: blocks built by hand from the format's bit layout, with the
// pixels worked out by hand, and random blocks of every mode against an
// independent decoder (Pillow's, from a DDS file).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "image/Bc7.h"
#include "image/Bitmap32.h"
#include "support/Pillow.h"
#include "support/TempDir.h"
#include "util/ByteWriter.h"

namespace quarvel {
namespace {

using Block = std::array<uint8_t, 16>;
using Pixels = std::array<uint32_t, 16>;

Pixels Decode(const Block& block) {
  Pixels pixels{};
  DecodeBc7Block(block.data(), pixels.data());
  return pixels;
}

std::string Hex(const Block& block) {
  std::string text;
  char two[3];
  for (uint8_t b : block) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

// Writes a block field by field, least significant bit of byte 0 first; what
// is not written is filled with random bits.
class BlockWriter {
 public:
  void Put(int width, uint32_t value) {
    for (int k = 0; k < width; ++k, ++pos_)
      if ((value >> k) & 1) block_[static_cast<size_t>(pos_ / 8)] |= static_cast<uint8_t>(1u << (pos_ % 8));
  }
  void PutMode(int mode) { Put(mode + 1, 1u << mode); }
  Block FillRest(std::mt19937& random) {
    while (pos_ < 128) Put(1, random() & 1);
    return block_;
  }

 private:
  Block block_{};
  int pos_ = 0;
};

// A block whose two endpoints in each subset are equal: every index gives
// that subset's colour, so the indices are left random. The values are as
// stored (before p-bits and widening to 8 bits); `layout` gives each
// pixel's subset and `expected` the pixel of each subset.
struct EqualEndpoints {
  const char* name;
  int mode;
  int header_bits;  // partition, rotation and index selection, in that order
  uint32_t header;
  int color_bits, alpha_bits;
  std::vector<uint32_t> pbits;  // as stored, one per endpoint or per subset
  std::vector<std::array<uint32_t, 4>> rgba;  // per subset
  const char* layout;
  std::vector<uint32_t> expected;  // 0xAARRGGBB per subset
};

Block Build(const EqualEndpoints& c, std::mt19937& random) {
  BlockWriter w;
  w.PutMode(c.mode);
  w.Put(c.header_bits, c.header);
  for (size_t channel = 0; channel < 4; ++channel)
    for (const auto& colour : c.rgba) {
      const int width = channel < 3 ? c.color_bits : c.alpha_bits;
      w.Put(width, colour[channel]);
      w.Put(width, colour[channel]);
    }
  for (uint32_t p : c.pbits) w.Put(1, p);
  return w.FillRest(random);
}

// The 8-bit values worked out by hand: a stored value with its p-bit below
// it, then its top bits repeated below that to fill 8 bits.
const std::vector<EqualEndpoints>& Cases() {
  static const std::vector<EqualEndpoints> kCases = {
      // 4-bit colour + p-bit 1: 11111 -> ff, 10001 -> 10001100, 00001 -> 00001000.
      {"mode 0, three subsets alike", 0, 4, 5, 4, 0, {1, 1, 1, 1, 1, 1},
       {{0xF, 0x8, 0x0, 0}, {0xF, 0x8, 0x0, 0}, {0xF, 0x8, 0x0, 0}}, "0000000000000000", {0xFFFF8C08}},
      // 6-bit colour + shared p-bit 0: 1111110 -> fd, 1000000 -> 81, 0000010 -> 04.
      {"mode 1, two subsets alike", 1, 6, 40, 6, 0, {0, 0},
       {{0x3F, 0x20, 0x01, 0}, {0x3F, 0x20, 0x01, 0}}, "0000000000000000", {0xFFFD8104}},
      // Partition 13: the top two rows subset 0, the others subset 1 (p-bit 1: 1111111).
      {"mode 1, partition 13", 1, 6, 13, 6, 0, {0, 1},
       {{0, 0, 0, 0}, {0x3F, 0x3F, 0x3F, 0}}, "0000000011111111", {0xFF000000, 0xFFFFFFFF}},
      // 5-bit colour: 10000 -> 84, 00101 -> 29.
      {"mode 2, three subsets alike", 2, 6, 63, 5, 0, {},
       {{0x1F, 0x10, 0x05, 0}, {0x1F, 0x10, 0x05, 0}, {0x1F, 0x10, 0x05, 0}}, "0000000000000000", {0xFFFF8429}},
      // Partition 8: rows 0-1 subset 0, row 2 subset 1, row 3 subset 2.
      {"mode 2, partition 8", 2, 6, 8, 5, 0, {},
       {{0x1F, 0, 0, 0}, {0, 0x1F, 0, 0}, {0, 0, 0x1F, 0}}, "0000000011112222",
       {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}},
      // 7-bit colour + p-bit 1: 10000001 -> 81, 00000001 -> 01.
      {"mode 3, two subsets alike", 3, 6, 17, 7, 0, {1, 1, 1, 1},
       {{0x7F, 0x40, 0x00, 0}, {0x7F, 0x40, 0x00, 0}}, "0000000000000000", {0xFFFF8101}},
      // 5-bit colour, 6-bit alpha: 100000 -> 82.
      {"mode 4", 4, 3, 0, 5, 6, {}, {{0x10, 0x1F, 0x00, 0x20}}, "0000000000000000", {0x8284FF00}},
      // Rotation 3 (alpha and blue swapped), index selection 1.
      {"mode 4, rotation 3", 4, 3, 3 | 4, 5, 6, {}, {{0x10, 0x1F, 0x00, 0x20}}, "0000000000000000", {0x0084FF82}},
      // 7-bit colour, 8-bit alpha: 0000001 -> 02, 1000000 -> 81.
      {"mode 5", 5, 2, 0, 7, 8, {}, {{0x01, 0x7F, 0x40, 0x5A}}, "0000000000000000", {0x5A02FF81}},
      // Rotation 1: alpha and red swapped.
      {"mode 5, rotation 1", 5, 2, 1, 7, 8, {}, {{0x01, 0x7F, 0x40, 0x5A}}, "0000000000000000", {0x025AFF81}},
      // 7 bits + p-bit 0: 1010101 -> aa, 1111111 -> fe, 1000000 -> 80.
      {"mode 6", 6, 0, 0, 7, 7, {0, 0}, {{0x00, 0x55, 0x7F, 0x40}}, "0000000000000000", {0x8000AAFE}},
      // 5 bits + p-bit 1: 000001 -> 04, 100001 -> 86, 010001 -> 45.
      {"mode 7, two subsets alike", 7, 6, 33, 5, 5, {1, 1, 1, 1},
       {{0x1F, 0x00, 0x10, 0x08}, {0x1F, 0x00, 0x10, 0x08}}, "0000000000000000", {0x45FF0486}},
  };
  return kCases;
}

TEST(Bc7, BlocksWithEqualEndpointsShowTheirEndpointColours) {
  std::mt19937 random(7);
  for (const EqualEndpoints& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 4; ++round) {  // other random indices each time
      const Block block = Build(c, random);
      const Pixels pixels = Decode(block);
      for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(pixels[i], c.expected[static_cast<size_t>(c.layout[i] - '0')])
            << "pixel " << i << " of " << Hex(block);
    }
  }
}

// Mode 6 from black to white with index i at pixel i (pixel 0, the anchor,
// stores 3 bits): each channel is ((64 - w) * 0 + w * 255 + 32) >> 6 for the
// 4-bit weights w = 0 4 9 13 17 21 26 30 34 38 43 47 51 55 60 64.
TEST(Bc7, FourBitIndicesInterpolateWithTheirWeights) {
  BlockWriter w;
  w.PutMode(6);
  for (int channel = 0; channel < 4; ++channel) {
    w.Put(7, 0);
    w.Put(7, 0x7F);
  }
  w.Put(1, 0);  // endpoint 0: 0000000 0 -> 0
  w.Put(1, 1);  // endpoint 1: 1111111 1 -> 255
  w.Put(3, 0);
  for (uint32_t i = 1; i < 16; ++i) w.Put(4, i);
  std::mt19937 random(1);
  const Pixels pixels = Decode(w.FillRest(random));
  const uint32_t expected[16] = {0, 16, 36, 52, 68, 84, 104, 120, 135, 151, 171, 187, 203, 219, 239, 255};
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(pixels[i], expected[i] * 0x01010101u) << "pixel " << i;
}

// A first byte of 0 names no mode (mode 8 of the format's tables is
// reserved): the format documents have such a block decode to all zeros,
// whatever the other 15 bytes hold. Pillow 9.4 shows these blocks as opaque
// black (alpha 255); this decoder follows the format documents.
TEST(Bc7, BlocksOfNoModeAreAllZero) {
  std::mt19937 random(3);
  for (int round = 0; round < 16; ++round) {
    Block block{};
    if (round > 0)
      for (size_t i = 1; i < 16; ++i) block[i] = static_cast<uint8_t>(random());
    for (uint32_t p : Decode(block)) EXPECT_EQ(p, 0u) << Hex(block);
  }
}

constexpr int kBlocksPerMode = 256;
constexpr int kBlocksPerRow = 64;

// A DDS of the blocks: DX10 header, DXGI format 98 (BC7_UNORM), one level,
// kBlocksPerRow blocks across.
ByteBuffer Bc7Dds(const std::vector<Block>& blocks) {
  const uint32_t width = 4 * kBlocksPerRow;
  const uint32_t height = 4 * static_cast<uint32_t>(blocks.size() / kBlocksPerRow);
  ByteBuffer out = {'D', 'D', 'S', ' '};
  for (uint32_t v : {124u, 0x1007u, height, width, 0u, 0u, 1u}) AppendU32(out, v);
  for (int i = 0; i < 11; ++i) AppendU32(out, 0);
  for (uint32_t v : {32u, 0x4u}) AppendU32(out, v);  // pixel format: a FourCC
  AppendBytes(out, "DX10");
  for (int i = 0; i < 5; ++i) AppendU32(out, 0);
  for (uint32_t v : {0x1000u, 0u, 0u, 0u, 0u}) AppendU32(out, v);
  for (uint32_t v : {98u, 3u, 0u, 1u, 0u}) AppendU32(out, v);  // BC7_UNORM, 2D, one item
  for (const Block& b : blocks) out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(Bc7, RandomBlocksOfEveryModeDecodeAsPillowDecodesThem) {
  const std::string python = test::PythonWithPillow();
  if (python.empty()) GTEST_SKIP() << "python3 with Pillow not available";
  std::mt19937 random(2024);
  std::vector<Block> blocks;
  for (int mode = 0; mode < 8; ++mode)
    for (int n = 0; n < kBlocksPerMode; ++n) {
      Block b;
      for (uint8_t& byte : b) byte = static_cast<uint8_t>(random());
      b[0] = static_cast<uint8_t>((b[0] << (mode + 1)) | (1u << mode));
      blocks.push_back(b);
    }
  const test::TempDir dir;
  const ByteBuffer dds = Bc7Dds(blocks);
  dir.Write("blocks.dds", std::string(dds.begin(), dds.end()));
  dir.Write("decode.py",
            "import sys\n"
            "from PIL import Image\n"
            "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\n");
  ASSERT_EQ(test::RunPython(python, dir / "decode.py", {dir / "blocks.dds", dir / "pillow.rgba"}), 0);
  const std::string rgba = dir.Read("pillow.rgba");
  const size_t width = 4 * kBlocksPerRow;
  ASSERT_EQ(rgba.size(), blocks.size() * 16 * 4);
  // The same file through the program's DDS reader.
  TBitmap32 read;
  read.LoadFromDds(dds);
  ASSERT_EQ(static_cast<size_t>(read.Width()), width);
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (size_t i = 0; i < 16; ++i) {
      const size_t x = (b % kBlocksPerRow) * 4 + i % 4;
      const size_t y = (b / kBlocksPerRow) * 4 + i / 4;
      const auto* p = reinterpret_cast<const uint8_t*>(rgba.data() + (y * width + x) * 4);
      const uint32_t pillow = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      const uint32_t ours = *read.PixelAddress(static_cast<int32_t>(x), static_cast<int32_t>(y));
      if (ours != pillow) {
        ADD_FAILURE() << "mode " << b / kBlocksPerMode << ", block " << Hex(blocks[b]) << ", pixel " << i << ": "
                      << std::hex << ours << ", Pillow " << pillow;
        break;
      }
    }
  }
}

}  // namespace
}  // namespace quarvel
