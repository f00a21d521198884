#include "roundtrip/ValueTexts.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace quarvel::test {

namespace {

// Pieces of random strings: XML specials, white space of every kind the
// archive has to keep, characters from one to four UTF-8 bytes (U+E000 and
// U+FF21 sort before a supplementary character in UTF-8 but after it in
// UTF-16), and texts that look like ids, numbers or the container prefix.
constexpr std::array<std::string_view, 34> kStringPieces = {
    "a", "Word", "x y", " ", "  ", "\t", "\n", "\r", "\r\n", "&", "<", ">", "'", "\"", "\"\"", "&amp;",
    "\xC3\xA9",          // é
    "\xCE\xA9",          // Ω
    "\xE6\x97\xA5\xE6\x9C\xAC",  // 日本
    "\xF0\x9F\x98\x80",  // U+1F600
    "\xEF\xBC\xA1",      // U+FF21
    "\xEE\x80\x80",      // U+E000
    "\xC2\xA0",          // no-break space
    "]]>", "id-1", "CTNR", "0", "-", "=", ";", "#", "1.5", "NAN", "true",
};

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

bool IsNan(uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0; }

// Float bit patterns at the edges of single precision.
constexpr std::array<uint32_t, 22> kEdgeFloats = {
    0x00000000, 0x80000000,  // 0, -0
    0x3F800000, 0xBF800000,  // 1, -1
    0x3DCCCCCD,              // 0.1
    0x7FC00000,              // NaN
    0x7F800000, 0xFF800000,  // infinities
    0x00000001, 0x80000001,  // smallest subnormals
    0x007FFFFF, 0x00400000,  // largest subnormal, another
    0x00800000,              // smallest normal
    0x7F7FFFFF, 0xFF7FFFFF,  // largest finite
    0x4B800000, 0x4B7FFFFF,  // 2^24 and the float below it
    0x3F000000, 0x33800000,  // 0.5, 2^-24
    0x3F7FFFFF,              // largest float below 1
    0x49742400,              // 1000000
    0x4CBEBC20,              // 1e8
};

uint32_t RandomFloatBits(Rng& rng) {
  switch (rng.Below(4)) {
    case 0:
      return rng.Pick(std::span<const uint32_t>(kEdgeFloats));
    case 1: {
      // A number with few digits, as people write them.
      const float f = static_cast<float>(rng.Range(-2000, 2000)) / static_cast<float>(rng.Pick({1, 2, 4, 10, 100, 1000}));
      return FloatBits(f);
    }
    default: {
      uint32_t bits = rng.Bits32();
      return IsNan(bits) ? 0x7FC00000u : bits;  // only the one NaN the archive can name
    }
  }
}

// The shortest "%.*g" text that reads back to exactly these bits.
std::string ExactFloatText(uint32_t bits) {
  const float f = BitsFloat(bits);
  char buf[48];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
    if (FloatBits(std::strtof(buf, nullptr)) == bits) break;
  }
  return buf;
}

std::string FloatText(Rng& rng) {
  // Texts that are valid but not exact: overflow to infinity, underflow to 0.
  if (rng.Percent(3)) return rng.Pick({"1e39", "-1E40", "1e-50", "-1e-46", "0.0", "+0", "000.5"});
  const uint32_t bits = RandomFloatBits(rng);
  if (IsNan(bits)) return rng.Pick({"NAN", "nan", "NaN"});
  if (bits == 0x7F800000u) return rng.Pick({"INF", "inf", "+INF"});
  if (bits == 0xFF800000u) return rng.Pick({"-INF", "-inf"});
  std::string text = ExactFloatText(bits);
  if (rng.Percent(20)) {
    char buf[48];
    std::snprintf(buf, sizeof buf, rng.Percent(50) ? "%.9g" : "%.9E", static_cast<double>(BitsFloat(bits)));
    text = buf;
  }
  if (rng.Percent(10)) {
    // The first comma reads as the decimal separator.
    if (size_t dot = text.find('.'); dot != std::string::npos) text[dot] = ',';
  }
  if (rng.Percent(5) && text[0] != '-') text.insert(0, "+");
  return text;
}

std::string Decimal(int64_t v) { return std::to_string(v); }

// Strict integers: an optionally signed decimal in the 32-bit range, cut to
// the type's width. Mostly values of the width, sometimes ones that wrap.
std::string StrictIntegerText(Rng& rng, ValueType type) {
  int64_t lo = 0, hi = 0;
  switch (type) {
    case ValueType::XInt8: lo = -128, hi = 127; break;
    case ValueType::XUInt8: lo = 0, hi = 255; break;
    case ValueType::XInt16: lo = -32768, hi = 32767; break;
    case ValueType::XUInt16: lo = 0, hi = 65535; break;
    default: lo = INT32_MIN, hi = INT32_MAX; break;
  }
  int64_t v;
  switch (rng.Below(6)) {
    case 0: v = lo; break;
    case 1: v = hi; break;
    case 2: v = rng.Pick({0, 1, -1}); break;
    case 3: v = static_cast<int32_t>(rng.Bits32()); break;  // wraps for the narrow types
    default: v = lo + static_cast<int64_t>(rng.Next() % static_cast<uint64_t>(hi - lo + 1)); break;
  }
  std::string digits = Decimal(v < 0 ? -v : v);
  if (rng.Percent(5)) digits = "00" + digits;
  if (v < 0) return "-" + digits;
  return rng.Percent(5) ? "+" + digits : digits;
}

// XUInt and XEnum: any 32 bits; read leniently (64-bit, "$" for hex, white
// space and control characters trimmed, junk gives 0).
std::string LenientIntegerText(Rng& rng, TextPlace place) {
  const uint32_t v = rng.Percent(40) ? rng.Pick({0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) : rng.Bits32();
  switch (rng.Below(10)) {
    case 0: return Decimal(v);  // unsigned form
    case 1: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "$%X", v);
      return buf;
    }
    case 2: return place == TextPlace::Element ? "\t " + Decimal(static_cast<int32_t>(v)) + "\n" : " 7 ";
    case 3: return rng.Pick({"", "junk", "12abc"});  // 0
    default: return Decimal(static_cast<int32_t>(v));  // as the program writes it
  }
}

std::string HexText(Rng& rng) {
  const uint32_t v = rng.Percent(30) ? rng.Pick({0u, 0xFFFFFFFFu, 0x80000000u, 0xFFu}) : rng.Bits32();
  char buf[16];
  switch (rng.Below(8)) {
    case 0: std::snprintf(buf, sizeof buf, "%08x", v); break;
    case 1: std::snprintf(buf, sizeof buf, "%X", v); break;  // without leading zeros
    case 2: return rng.Pick({"", "xyz"});                    // not hexadecimal: 0
    default: std::snprintf(buf, sizeof buf, "%08X", v); break;
  }
  return buf;
}

std::string GuidText(Rng& rng) {
  char buf[48];
  const uint64_t a = rng.Next(), b = rng.Next();
  std::snprintf(buf, sizeof buf, rng.Percent(70) ? "{%08X-%04X-%04X-%04X-%012llX}" : "{%08x-%04x-%04x-%04x-%012llx}",
                static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32) & 0xFFFF, static_cast<uint32_t>(a >> 48),
                static_cast<uint32_t>(b) & 0xFFFF, static_cast<unsigned long long>(b >> 16));
  return buf;
}

std::string BoolText(Rng& rng) { return rng.Pick({"true", "false", "True", "FALSE", "0", "1", "7", "-1"}); }

// White space between the tokens of a list.
std::string Separator(Rng& rng, TextPlace place) {
  if (rng.Percent(80)) return " ";
  if (place == TextPlace::Attribute) return rng.Pick({"  ", "&#9;", "&#10;", " &#13;&#10;"});
  return rng.Pick({"  ", "\t", "\n", "\r\n", " \n    "});
}

std::string JoinFloats(Rng& rng, size_t count, TextPlace place) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += Separator(rng, place);
    text += FloatText(rng);
  }
  return text;
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// A packed string item as the list tokenizer reads it back: quoted when it
// is empty, holds white space or begins with a quote (and sometimes when it
// need not be), inner quotes doubled.
std::string PackedStringToken(Rng& rng, const std::string& s) {
  bool quote = s.empty() || s.front() == '"' || rng.Percent(10);
  for (char c : s) quote = quote || IsBlankByte(c);
  if (!quote) return s;
  std::string t = "\"";
  for (char c : s) {
    t += c;
    if (c == '"') t += '"';
  }
  return t + "\"";
}

std::string RandomValueTextImpl(Rng& rng, ValueType type, TextPlace place);

// An item of a packed list: an empty text would be no token at all.
std::string NonEmptyValueText(Rng& rng, ValueType type) {
  for (;;) {
    std::string text = RandomValueTextImpl(rng, type, TextPlace::Element);
    if (text.find_first_not_of(" \t\r\n") != std::string::npos) return text;
  }
}

}  // namespace

std::string RandomString(Rng& rng) {
  std::string s;
  if (rng.Percent(3)) {
    const size_t n = 100 + rng.Below(200);
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + rng.Below(26));
    return s;
  }
  const uint32_t pieces = rng.Percent(15) ? 0 : 1 + rng.Below(5);
  for (uint32_t i = 0; i < pieces; ++i) s += rng.Pick(std::span<const std::string_view>(kStringPieces));
  return s;
}

std::string Escape(Rng& rng, const std::string& s, TextPlace place) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += rng.Percent(50) ? "&gt;" : "&#62;"; break;
      case '"': out += place == TextPlace::Attribute || rng.Percent(50) ? "&quot;" : "\""; break;
      case '\'': out += rng.Percent(50) ? "&apos;" : "'"; break;
      case '\r':
        // A raw CR LF pair reads as LF; only the reference keeps the CR.
        if (place == TextPlace::Element && i + 1 < s.size() && s[i + 1] == '\n' && rng.Percent(30))
          out += "\r";
        else
          out += "&#13;";
        break;
      case '\n': out += place == TextPlace::Attribute ? "&#10;" : "\n"; break;
      case '\t': out += place == TextPlace::Attribute ? "&#9;" : "\t"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string RandomValueText(Rng& rng, ValueType type, TextPlace place) {
  return RandomValueTextImpl(rng, type, place);
}

namespace {

std::string RandomValueTextImpl(Rng& rng, ValueType type, TextPlace place) {
  switch (type) {
    case ValueType::XInt:
    case ValueType::XInt8:
    case ValueType::XUInt8:
    case ValueType::XInt16:
    case ValueType::XUInt16:
      return StrictIntegerText(rng, type);
    case ValueType::XUInt:
    case ValueType::XEnum:
      return LenientIntegerText(rng, place);
    case ValueType::XUIntHex:
    case ValueType::XColor4ub:
      return HexText(rng);
    case ValueType::XBool:
      return BoolText(rng);
    case ValueType::XString:
      return Escape(rng, RandomString(rng), place);
    case ValueType::XFloat:
      if (rng.Percent(3)) return "";  // reads as 0
      return FloatText(rng);
    case ValueType::XGUID:
      return GuidText(rng);
    case ValueType::XBase64Byte:
      return "";  // one such value reads and writes nothing
    default:
      return JoinFloats(rng, static_cast<size_t>(FloatCount(type)), place);
  }
}

}  // namespace

std::string RandomPackedText(Rng& rng, ValueType type, uint32_t count) {
  if (type == ValueType::XBase64Byte) {
    const std::vector<uint8_t> bytes = RandomBytes(rng, count);
    if (count > 1 && rng.Percent(10)) {
      // Two Base64 texts one after the other decode to the two blocks.
      const size_t cut = 1 + rng.Below(count - 1);
      return Base64Text(rng, {bytes.begin(), bytes.begin() + cut}, false) + " " +
             Base64Text(rng, {bytes.begin() + cut, bytes.end()}, false);
    }
    return Base64Text(rng, bytes, rng.Percent(20));
  }
  std::string text;
  if (count > 0 && rng.Percent(10)) text += rng.Pick({" ", "\n  ", "\t"});
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) text += Separator(rng, TextPlace::Element);
    if (type == ValueType::XString)
      text += Escape(rng, PackedStringToken(rng, RandomString(rng)), TextPlace::Element);
    else if (FloatCount(type) > 0)
      text += JoinFloats(rng, static_cast<size_t>(FloatCount(type)), TextPlace::Element);
    else if (type == ValueType::XFloat)
      text += FloatText(rng);
    else
      text += NonEmptyValueText(rng, type);
  }
  if (count > 0 && rng.Percent(10)) text += rng.Pick({" ", "\n", "\r\n  "});
  return text;
}

void ScrubContainerPrefix(std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::memcmp(bytes.data() + i, "CTNR", 4) == 0) bytes[i] = 'D';
}

std::vector<uint8_t> RandomBytes(Rng& rng, size_t count) {
  std::vector<uint8_t> bytes(count);
  const bool plain = rng.Percent(10);  // all the same byte
  const uint8_t fill = static_cast<uint8_t>(rng.Bits32());
  for (uint8_t& b : bytes) b = plain ? fill : static_cast<uint8_t>(rng.Bits32());
  ScrubContainerPrefix(bytes);
  return bytes;
}

std::string Base64Text(Rng& rng, const std::vector<uint8_t>& bytes, bool spread) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    const uint32_t b0 = bytes[i], b1 = n > 1 ? bytes[i + 1] : 0, b2 = n > 2 ? bytes[i + 2] : 0;
    text += kAlphabet[b0 >> 2];
    text += kAlphabet[((b0 << 4) | (b1 >> 4)) & 63];
    text += n > 1 ? kAlphabet[((b1 << 2) | (b2 >> 6)) & 63] : '=';
    text += n > 2 ? kAlphabet[b2 & 63] : '=';
  }
  if (!spread || text.empty()) return text;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (rng.Percent(3)) out += rng.Pick({" ", "\n", "\t", "\r\n    "});
    out += text[i];
  }
  return out;
}

}  // namespace quarvel::test
