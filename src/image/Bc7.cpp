// BC7 (BPTC) block decoding, after the format's published description.
//
// A block is 128 bits, read least significant bit of byte 0 first. The
// mode is the number of 0 bits before the first 1 bit. Then, in order: the
// partition number, the rotation, the index selection bit, the endpoints
// (all red values, then green, then blue, then alpha; within a channel,
// subset by subset, endpoint 0 before endpoint 1), the p-bits, the primary
// indices and the secondary indices, pixel 0 first. The first pixel of each
// subset (its anchor) stores its index with one bit less: that bit is 0.
#include "image/Bc7.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

namespace quarvel {
namespace {

struct ModeLayout {
  int subsets;
  int partition_bits;
  int rotation_bits;
  int selection_bits;
  int color_bits;
  int alpha_bits;  // 0: alpha is 255
  bool pbit_per_endpoint;
  bool pbit_per_subset;
  int index_bits;
  int secondary_index_bits;  // 0: no second index set
};

constexpr std::array<ModeLayout, 8> kModes = {{
    {3, 4, 0, 0, 4, 0, true, false, 3, 0},
    {2, 6, 0, 0, 6, 0, false, true, 3, 0},
    {3, 6, 0, 0, 5, 0, false, false, 2, 0},
    {2, 6, 0, 0, 7, 0, true, false, 2, 0},
    {1, 0, 2, 1, 5, 6, false, false, 2, 3},
    {1, 0, 2, 0, 7, 8, false, false, 2, 2},
    {1, 0, 0, 0, 7, 7, true, false, 4, 0},
    {2, 6, 0, 0, 5, 5, true, false, 2, 0},
}};

// The partitions of two subsets: character i is the subset of pixel i.
constexpr char kPartitions2[64][17] = {
    "0011001100110011", "0001000100010001", "0111011101110111", "0001001100110111",
    "0000000100010011", "0011011101111111", "0001001101111111", "0000000100110111",
    "0000000000010011", "0011011111111111", "0000000101111111", "0000000000010111",
    "0001011111111111", "0000000011111111", "0000111111111111", "0000000000001111",
    "0000100011101111", "0111000100000000", "0000000010001110", "0111001100010000",
    "0011000100000000", "0000100011001110", "0000000010001100", "0111001100110001",
    "0011000100010000", "0000100010001100", "0110011001100110", "0011011001101100",
    "0001011111101000", "0000111111110000", "0111000110001110", "0011100110011100",
    "0101010101010101", "0000111100001111", "0101101001011010", "0011001111001100",
    "0011110000111100", "0101010110101010", "0110100101101001", "0101101010100101",
    "0111001111001110", "0001001111001000", "0011001001001100", "0011101111011100",
    "0110100110010110", "0011110011000011", "0110011010011001", "0000011001100000",
    "0100111001000000", "0010011100100000", "0000001001110010", "0000010011100100",
    "0110110010010011", "0011011011001001", "0110001110011100", "0011100111000110",
    "0110110011001001", "0110001100111001", "0111111010000001", "0001100011100111",
    "0000111100110011", "0011001111110000", "0010001011101110", "0100010001110111",
};

// The partitions of three subsets, in the same form.
constexpr char kPartitions3[64][17] = {
    "0011001102212222", "0001001122112221", "0000200122112211", "0222002200110111",
    "0000000011221122", "0011001100220022", "0022002211111111", "0011001122112211",
    "0000000011112222", "0000111111112222", "0000111122222222", "0012001200120012",
    "0112011201120112", "0122012201220122", "0011011211221222", "0011200122002220",
    "0001001101121122", "0111001120012200", "0000112211221122", "0022002200221111",
    "0111011102220222", "0001000122212221", "0000001101220122", "0000110022102210",
    "0122012200110000", "0012001211222222", "0110122112210110", "0000011012211221",
    "0022110211020022", "0110011020022222", "0011012201220011", "0000200022112221",
    "0000000211221222", "0222002200120011", "0011001200220222", "0120012001200120",
    "0000111122220000", "0120120120120120", "0120201212010120", "0011220011220011",
    "0011112222000011", "0101010122222222", "0000000021212121", "0022112200221122",
    "0022001100220011", "0220122102201221", "0101222222220101", "0000212121212121",
    "0101010101012222", "0222011102220111", "0002111200021112", "0000211221122112",
    "0222011101110222", "0002111211120002", "0110011001102222", "0000000021122112",
    "0110011022222222", "0022001100110022", "0022112211220022", "0000000000002112",
    "0002000100020001", "0222122202221222", "0101222222222222", "0111201122012220",
};

// The anchor pixel of the second subset of each two-subset partition.
constexpr std::array<uint8_t, 64> kAnchor2 = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,
};

// The anchor pixels of the second and of the third subset of each
// three-subset partition.
constexpr std::array<uint8_t, 64> kAnchor3Second = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
    3, 3,  8,  15, 3, 3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
    8, 15, 3,  5,  6, 10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
    3, 15, 5,  5,  5, 8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};
constexpr std::array<uint8_t, 64> kAnchor3Third = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
    15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
    15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
    15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// The interpolation weights (out of 64) of 2-, 3- and 4-bit indices.
constexpr std::array<uint8_t, 4> kWeights2 = {0, 21, 43, 64};
constexpr std::array<uint8_t, 8> kWeights3 = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr std::array<uint8_t, 16> kWeights4 = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// The 128 bits of a block, taken from the least significant end.
class BlockBits {
 public:
  explicit BlockBits(const uint8_t* block) {
    for (int i = 7; i >= 0; --i) {
      low_ = (low_ << 8) | block[i];
      high_ = (high_ << 8) | block[i + 8];
    }
  }
  // The next `count` bits (at most 8), as a number.
  uint32_t Take(int count) {
    const uint64_t bits = pos_ < 64 ? (low_ >> pos_) | (pos_ == 0 ? 0 : high_ << (64 - pos_)) : high_ >> (pos_ - 64);
    pos_ += count;
    return static_cast<uint32_t>(bits & ((uint64_t{1} << count) - 1));
  }

 private:
  uint64_t low_ = 0;
  uint64_t high_ = 0;
  int pos_ = 0;
};

// Endpoints [subset][endpoint][channel R, G, B, A], first as stored, then
// as 8-bit values.
using Endpoints = std::array<std::array<std::array<uint8_t, 4>, 2>, 3>;

Endpoints ReadEndpoints(BlockBits& bits, const ModeLayout& mode) {
  Endpoints e{};
  for (int channel = 0; channel < 4; ++channel) {
    const int width = channel < 3 ? mode.color_bits : mode.alpha_bits;
    for (int s = 0; s < mode.subsets; ++s)
      for (int end = 0; end < 2; ++end) e[s][end][channel] = static_cast<uint8_t>(bits.Take(width));
  }
  return e;
}

// An n-bit value widened to 8 bits by repeating its top bits below it.
uint8_t Widen(uint32_t value, int width) {
  value <<= 8 - width;
  return static_cast<uint8_t>(value | (value >> width));
}

// Reads the p-bits and turns the stored endpoints into 8-bit values.
void FinishEndpoints(BlockBits& bits, const ModeLayout& mode, Endpoints& e) {
  std::array<std::array<uint32_t, 2>, 3> pbits{};
  for (int s = 0; s < mode.subsets; ++s) {
    if (mode.pbit_per_endpoint) {
      pbits[s][0] = bits.Take(1);
      pbits[s][1] = bits.Take(1);
    } else if (mode.pbit_per_subset) {
      pbits[s][0] = pbits[s][1] = bits.Take(1);
    }
  }
  const int extra = mode.pbit_per_endpoint || mode.pbit_per_subset ? 1 : 0;
  for (int s = 0; s < mode.subsets; ++s)
    for (int end = 0; end < 2; ++end)
      for (int channel = 0; channel < 4; ++channel) {
        const int width = channel < 3 ? mode.color_bits : mode.alpha_bits;
        uint8_t& v = e[s][end][channel];
        v = width == 0 ? 255 : Widen((uint32_t{v} << extra) | pbits[s][end], width + extra);
      }
}

int SubsetOf(const ModeLayout& mode, uint32_t partition, int pixel) {
  if (mode.subsets == 2) return kPartitions2[partition][pixel] - '0';
  if (mode.subsets == 3) return kPartitions3[partition][pixel] - '0';
  return 0;
}

bool IsAnchor(const ModeLayout& mode, uint32_t partition, int pixel) {
  if (pixel == 0) return true;
  if (mode.subsets == 2) return pixel == kAnchor2[partition];
  if (mode.subsets == 3) return pixel == kAnchor3Second[partition] || pixel == kAnchor3Third[partition];
  return false;
}

// The 16 indices of width `width` as weights; anchors lose their top bit.
std::array<uint8_t, 16> ReadWeights(BlockBits& bits, const ModeLayout& mode, uint32_t partition, int width) {
  std::array<uint8_t, 16> weights{};
  for (int pixel = 0; pixel < 16; ++pixel) {
    const uint32_t index = bits.Take(IsAnchor(mode, partition, pixel) ? width - 1 : width);
    weights[pixel] = width == 2 ? kWeights2[index] : width == 3 ? kWeights3[index] : kWeights4[index];
  }
  return weights;
}

uint32_t Interpolate(uint32_t e0, uint32_t e1, uint32_t weight) { return ((64 - weight) * e0 + weight * e1 + 32) >> 6; }

// One pixel between a subset's two endpoints, as 0xAARRGGBB.
uint32_t Pixel(const std::array<std::array<uint8_t, 4>, 2>& ends, uint32_t color_weight, uint32_t alpha_weight,
               uint32_t rotation) {
  std::array<uint32_t, 4> c{};
  for (size_t channel = 0; channel < 4; ++channel)
    c[channel] = Interpolate(ends[0][channel], ends[1][channel], channel < 3 ? color_weight : alpha_weight);
  // Rotation 1, 2, 3 swaps alpha with red, green, blue.
  if (rotation != 0) std::swap(c[3], c[rotation - 1]);
  return (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
}

}  // namespace

void DecodeBc7Block(const uint8_t* block, uint32_t* pixels) {
  if (block[0] == 0) {
    for (int i = 0; i < 16; ++i) pixels[i] = 0;
    return;
  }
  const int mode_number = std::countr_zero(static_cast<unsigned>(block[0]));
  const ModeLayout& mode = kModes[static_cast<size_t>(mode_number)];
  BlockBits bits(block);
  bits.Take(mode_number + 1);
  const uint32_t partition = bits.Take(mode.partition_bits);
  const uint32_t rotation = bits.Take(mode.rotation_bits);
  const uint32_t selection = bits.Take(mode.selection_bits);
  Endpoints e = ReadEndpoints(bits, mode);
  FinishEndpoints(bits, mode, e);
  const std::array<uint8_t, 16> primary = ReadWeights(bits, mode, partition, mode.index_bits);
  // Mode 4 and 5 keep a second index set (anchor pixel 0 alone) for alpha;
  // mode 4's selection bit swaps the two sets' roles.
  std::array<uint8_t, 16> secondary = primary;
  if (mode.secondary_index_bits != 0) secondary = ReadWeights(bits, mode, 0, mode.secondary_index_bits);
  const std::array<uint8_t, 16>& color_weights = selection ? secondary : primary;
  const std::array<uint8_t, 16>& alpha_weights = selection ? primary : secondary;
  for (int i = 0; i < 16; ++i) {
    const auto& ends = e[static_cast<size_t>(SubsetOf(mode, partition, i))];
    pixels[i] = Pixel(ends, color_weights[i], alpha_weights[i], rotation);
  }
}

}  // namespace quarvel
