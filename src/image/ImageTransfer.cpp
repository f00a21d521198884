// Interim: image data travel as Base64 text until picture files are wired in.
#include "image/ImageTransfer.h"

#include "image/Base64.h"

namespace quarvel {

std::string ExtractImage(TXom&, ImageExtractor&, const ImageFields&, std::span<const uint8_t> bytes) {
  return Base64EncodeBytes(bytes);
}

void InsertImage(const ImageFields&, std::string_view text, ByteBuffer& out) { Base64DecodeText(text, out); }

}  // namespace quarvel
