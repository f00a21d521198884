// The text readers of the encoder: Base64, float and integer texts, and every
// value type's text. Also checks the properties that round trips rely on,
// and that the same text reads the same twice.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "util/Base64.h"
#include "util/ByteWriter.h"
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

// A list of floats reads every token as it reads on its own: the list
// reader takes runs of plain decimals a faster way of its own.
void CheckFloatList(std::string_view text) {
  ByteBuffer expected;
  ForEachToken(text, [&expected](std::string_view token) {
    const float value = ParseFloatValue(token);
    AppendBytes(expected, &value, sizeof value);
  });
  ByteBuffer packed;
  TXom doc;
  WritePacked(ValueType::XFloat, text, packed, doc);
  if (packed != expected) std::abort();
}

// What the text gives read as every kind of value: the numbers, the bytes
// each value type writes for it and the errors.
fuzz::Conversion ReadAsEveryValue(std::string_view text) {
  fuzz::Conversion result;
  auto number = [&result](auto value) {
    result.bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  bool converted = false;
  number(ParseFloatValue(text, &converted));
  number(converted);
  int32_t strict = 0;
  number(ParseStrictInteger(text, strict));
  number(strict);
  number(ParseLenientInteger(text, &converted));
  number(converted);
  ForEachToken(text, [&number](std::string_view token) { number(ParseFloatValue(token)); });

  TXom doc;
  for (int t = static_cast<int>(ValueType::XInt); t <= static_cast<int>(ValueType::XKey); ++t) {
    ByteBuffer out;
    try {
      WriteValue(static_cast<ValueType>(t), text, out, doc);
      WritePacked(static_cast<ValueType>(t), text, out, doc);
    } catch (const RunError& e) {
      result.messages += std::to_string(t) + ": " + e.what() + "\n";
    }
    result.bytes.append(out.begin(), out.end());
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckFloatRoundTrip(data, size);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckBase64(text);
  CheckFloatList(text);
  fuzz::RequireSameTwice([text] { return ReadAsEveryValue(text); });
  return 0;
}
