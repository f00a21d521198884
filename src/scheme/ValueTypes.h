// The 21 value types of field values, one row of facts each: the name the
// scheme uses, how many bytes a value takes in a container, what its text in
// the archive looks like and how that text reads back. The decoder, the
// encoder and the value codec all take these facts from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarvel {

enum class ValueType : uint8_t {
  None,  // not a value type name
  XInt, XUInt, XInt8, XUInt8, XInt16, XUInt16, XString, XFloat, XBool, XEnum, XColor4ub,
  XVector2f, XVector3f, XVector4f, XUIntHex, XGUID, XMatrix34, XMatrix, XBoundBox, XBase64Byte, XKey,
};

// What a value's text looks like.
enum class ValueText : uint8_t {
  Nothing,   // no text, no bytes (None; XBase64Byte outside a packed list)
  Signed,    // decimal of the bytes as a two's complement number
  Unsigned,  // decimal of the bytes as an unsigned number
  Hex,       // eight upper-case hexadecimal digits of a 32-bit number
  Bool,      // "true" or "false" (any nonzero byte is true)
  String,    // the string-table entry that a varint index names
  Float,     // one float text
  Floats,    // float texts separated by single spaces
  Guid,      // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  Bytes,     // packed lists only: Base64 text of one byte per value
};

// How a value's text reads back when the archive is converted.
enum class ValueReading : uint8_t {
  Nothing,
  Strict,   // an optionally signed decimal in the 32-bit range, cut to the width; else an error
  Lenient,  // a 64-bit decimal or "$" hexadecimal, anything else 0; cut to the width
  HexText,  // the text is hexadecimal without a prefix, read as Lenient after "$"
  Bool,     // "true"/"false" in any case, or a Strict integer (nonzero is true); else an error
  String,   // an entry of the string table, added when new
  Floats,   // each token a float (text that does not convert gives 0)
  Guid,     // the GUID text; anything else is an error
  Base64,   // packed lists only
};

struct ValueTraits {
  std::string_view name;  // as the scheme spells it
  uint8_t width;          // bytes of one value; 0 for a varint index (XString) and for none
  uint8_t min_bytes;      // the fewest bytes one value takes (a varint takes at least one)
  uint8_t packed_width;   // bytes per counted value in a packed list (XBase64Byte: 1)
  uint8_t floats;         // floats of a multi-float type, 0 for the others (XFloat too)
  ValueText text;
  ValueReading reading;
};

inline constexpr std::array<ValueTraits, 22> kValueTraits = {{
    //  name         width min packed floats text                 reading
    {"",             0,    0,  0,     0,     ValueText::Nothing,  ValueReading::Nothing},
    {"XInt",         4,    4,  4,     0,     ValueText::Signed,   ValueReading::Strict},
    {"XUInt",        4,    4,  4,     0,     ValueText::Signed,   ValueReading::Lenient},
    {"XInt8",        1,    1,  1,     0,     ValueText::Signed,   ValueReading::Strict},
    {"XUInt8",       1,    1,  1,     0,     ValueText::Unsigned, ValueReading::Strict},
    {"XInt16",       2,    2,  2,     0,     ValueText::Signed,   ValueReading::Strict},
    {"XUInt16",      2,    2,  2,     0,     ValueText::Unsigned, ValueReading::Strict},
    {"XString",      0,    1,  1,     0,     ValueText::String,   ValueReading::String},
    {"XFloat",       4,    4,  4,     0,     ValueText::Float,    ValueReading::Floats},
    {"XBool",        1,    1,  1,     0,     ValueText::Bool,     ValueReading::Bool},
    {"XEnum",        4,    4,  4,     0,     ValueText::Signed,   ValueReading::Lenient},
    {"XColor4ub",    4,    4,  4,     0,     ValueText::Hex,      ValueReading::HexText},
    {"XVector2f",    8,    8,  8,     2,     ValueText::Floats,   ValueReading::Floats},
    {"XVector3f",    12,   12, 12,    3,     ValueText::Floats,   ValueReading::Floats},
    {"XVector4f",    16,   16, 16,    4,     ValueText::Floats,   ValueReading::Floats},
    {"XUIntHex",     4,    4,  4,     0,     ValueText::Hex,      ValueReading::HexText},
    {"XGUID",        16,   16, 16,    0,     ValueText::Guid,     ValueReading::Guid},
    {"XMatrix34",    48,   48, 48,    12,    ValueText::Floats,   ValueReading::Floats},
    {"XMatrix",      64,   64, 64,    16,    ValueText::Floats,   ValueReading::Floats},
    {"XBoundBox",    24,   24, 24,    6,     ValueText::Floats,   ValueReading::Floats},
    {"XBase64Byte",  0,    0,  1,     0,     ValueText::Bytes,    ValueReading::Base64},
    {"XKey",         24,   24, 24,    6,     ValueText::Floats,   ValueReading::Floats},
}};

constexpr const ValueTraits& TraitsOf(ValueType type) {
  const auto i = static_cast<size_t>(type);
  return kValueTraits[i < kValueTraits.size() ? i : 0];
}

// ValueType::None when `name` is not one of the 21 names (case-sensitive).
constexpr ValueType ValueTypeFromName(std::string_view name) {
  for (size_t i = 1; i < kValueTraits.size(); ++i)
    if (kValueTraits[i].name == name) return static_cast<ValueType>(i);
  return ValueType::None;
}
constexpr std::string_view ValueTypeName(ValueType type) { return TraitsOf(type).name; }
constexpr bool IsValueTypeName(std::string_view name) { return ValueTypeFromName(name) != ValueType::None; }
// Number of floats of a multi-float type (XVector2f ... XKey); 0 for the others.
constexpr int FloatCount(ValueType type) { return TraitsOf(type).floats; }

// The rows are in enumeration order, and every width agrees with its text.
static_assert([] {
  for (size_t i = 0; i < kValueTraits.size(); ++i) {
    const ValueTraits& t = kValueTraits[i];
    if (i > 0 && ValueTypeFromName(t.name) != static_cast<ValueType>(i)) return false;
    if (t.floats && t.width != 4 * t.floats) return false;
    if (t.text == ValueText::Float && t.width != 4) return false;
    // The lenient readings check the 32-bit range (the codec relies on it).
    if ((t.reading == ValueReading::Lenient || t.reading == ValueReading::HexText) && t.width != 4) return false;
  }
  return TraitsOf(ValueType::XKey).name == "XKey";
}());

}  // namespace quarvel
