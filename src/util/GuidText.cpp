#include "util/GuidText.h"

#include "util/AsciiText.h"

namespace quarvel {
namespace {

// Where each byte's two digits stand in the text, in the order of the bytes:
// the first three groups are little-endian numbers, so their bytes stand
// last first.
constexpr size_t kDigitsOfByte[16] = {7, 5, 3, 1, 12, 10, 17, 15, 20, 22, 25, 27, 29, 31, 33, 35};
constexpr size_t kHyphens[4] = {9, 14, 19, 24};

}  // namespace

char* WriteGuidText(char* out, const uint8_t* guid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out[0] = '{';
  for (size_t at : kHyphens) out[at] = '-';
  out[kGuidTextSize - 1] = '}';
  for (size_t i = 0; i < 16; ++i) {
    out[kDigitsOfByte[i]] = kDigits[guid[i] >> 4];
    out[kDigitsOfByte[i] + 1] = kDigits[guid[i] & 15];
  }
  return out + kGuidTextSize;
}

std::string GuidText(const uint8_t* guid) {
  std::string text(kGuidTextSize, '\0');
  WriteGuidText(text.data(), guid);
  return text;
}

std::optional<std::array<uint8_t, 16>> ParseGuidText(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() != kGuidTextSize || text.front() != '{' || text.back() != '}') return std::nullopt;
  for (size_t at : kHyphens)
    if (text[at] != '-') return std::nullopt;
  std::array<uint8_t, 16> guid{};
  for (size_t i = 0; i < 16; ++i) {
    const int high = HexDigitValue(text[kDigitsOfByte[i]]);
    const int low = HexDigitValue(text[kDigitsOfByte[i] + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    guid[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return guid;
}

}  // namespace quarvel
