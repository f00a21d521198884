// BC7 (BPTC) block decoding.
//
// DecodeBc7Block reads one 16-byte BC7 block and writes its 4 x 4 pixels to
// pixels[0..15], row by row, top row first (pixel i is row i / 4, column
// i % 4), each pixel 0xAARRGGBB. It reads exactly the 16 bytes of the block
// and writes exactly 16 pixels. A block in none of the eight modes (its first
// byte 0) decodes to 16 pixels of 0x00000000, as the format prescribes.
#pragma once

#include <cstdint>

namespace quarvel {

void DecodeBc7Block(const uint8_t* block, uint32_t* pixels);

}  // namespace quarvel
