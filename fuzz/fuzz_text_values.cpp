// The text readers of the encoder: Base64, float and integer texts, and every
// value type's text. Also checks the properties that round trips rely on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "util/Base64.h"
#include "scheme/ValueCodec.h"
#include "util/Errors.h"
#include "xom/Xom.h"

using namespace quarvel;

namespace {

void CheckFloatRoundTrip(const uint8_t* data, size_t size) {
  if (size < 4) return;
  uint32_t bits;
  std::memcpy(&bits, data, 4);
  float x;
  std::memcpy(&x, &bits, 4);
  // Full precision: the text reads back to the same bits (NaN to a NaN).
  float back = ParseFloatValue(FormatFloatValue(x, true));
  uint32_t back_bits;
  std::memcpy(&back_bits, &back, 4);
  if (x == x && back_bits != bits) std::abort();
  if (x != x && back == back) std::abort();
}

void CheckBase64(std::string_view text) {
  ByteBuffer decoded;
  Base64DecodeText(text, decoded);
  std::string encoded = Base64EncodeBytes(decoded);
  ByteBuffer again;
  Base64DecodeText(encoded, again);
  if (again != decoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckFloatRoundTrip(data, size);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckBase64(text);
  (void)ParseFloatValue(text);
  int32_t strict = 0;
  (void)ParseStrictInteger(text, strict);
  (void)ParseLenientInteger(text);
  ForEachToken(text, [](std::string_view token) { (void)ParseFloatValue(token); });

  TXom doc;
  for (int t = static_cast<int>(ValueType::XInt); t <= static_cast<int>(ValueType::XKey); ++t) {
    ByteBuffer out;
    try {
      WriteValue(static_cast<ValueType>(t), text, out, doc);
      WritePacked(static_cast<ValueType>(t), text, out, doc);
    } catch (const RunError&) {
    }
  }
  return 0;
}
