// Base64 (standard alphabet, "=" padding) for raw byte lists in the archive.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/ByteWriter.h"

namespace quarvel {

// Appends the Base64 text of the bytes as one line without breaks.
void Base64EncodeBytes(std::span<const uint8_t> bytes, std::string& out);
std::string Base64EncodeBytes(std::span<const uint8_t> bytes);

// Appends the decoded bytes of `text` to `out`. Characters outside the
// alphabet and "=" are ignored wherever they stand; a "=" ends its group
// early and decoding goes on, so padded texts written one after the other
// decode one after the other; a final incomplete group decodes what it can.
void Base64DecodeText(std::string_view text, ByteBuffer& out);

// The most bytes a text of `size` characters decodes to: three for every
// four characters, and two for a final group of two or three.
constexpr size_t Base64DecodedMost(size_t size) { return size / 4 * 3 + 2; }

}  // namespace quarvel
