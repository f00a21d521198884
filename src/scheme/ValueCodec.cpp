// The value codec: one value's bytes in a container <-> its text in the
// archive, for the 21 value types, and packed lists of many values in one
// text. Float text lives in FloatText.cpp.
//
// Decoding reads through the container's ByteReader, so a value that would
// run past the container's end becomes the run's error line instead of an
// overrun. Texts are appended to the caller's string, so a packed list of a
// million floats fills one buffer without a temporary per value.
#include "scheme/ValueCodec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "image/Base64.h"
#include "util/Errors.h"
#include "xom/Xom.h"
#include "xom/XTypes.h"

namespace quarvel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view ContainerTypeName(const ValueReadContext& ctx) {
  if (!ctx.type_name.empty()) return ctx.type_name;
  const int t = static_cast<int>(ctx.container.XType);
  return t >= 0 && t < kXTypeCount ? XomTypeNames[t] : XomTypeNames[0];
}

std::string ReadErrorLine(const char* what, ValueType type, const ValueReadContext& ctx) {
  std::string line = "Error: ";
  line += what;
  line += ' ';
  line += ValueTypeName(type);
  line += " of XContainer[";
  line += std::to_string(ctx.container.Index);
  line += "]: ";
  line += ContainerTypeName(ctx);
  return line;
}

[[noreturn]] void ThrowWriteError(ValueType type, std::string_view text) {
  std::string line = "Error: Try write ";
  line += ValueTypeName(type);
  line += ": ";
  line += text;
  throw RunError(line);
}

// Runs a decoding step and turns its failures into the run's error lines:
// a read past the container's end, or anything else that is not already a
// reported error or a file error.
template <typename Step>
void Guarded(ValueType type, const ValueReadContext& ctx, Step step) {
  try {
    step();
  } catch (const ReadError&) {
    throw RunError(ReadErrorLine("Out of container when read", type, ctx));
  } catch (const RunError&) {
    throw;
  } catch (const IoError&) {
    throw;
  } catch (const std::exception&) {
    throw RunError(ReadErrorLine("Try read", type, ctx));
  }
}

template <typename Int>
inline void AppendInteger(std::string& out, Int value) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

inline void AppendHex(std::string& out, uint64_t value, int digits) {
  char buffer[16];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = kHexDigits[value & 15];
    value >>= 4;
  }
  out.append(buffer, static_cast<size_t>(digits));
}

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: a 32-bit and two 16-bit
// little-endian fields, then 8 bytes in order.
void AppendGuid(std::string& out, std::span<const uint8_t> b) {
  out += '{';
  AppendHex(out, ByteReader::load32(b.data()), 8);
  out += '-';
  AppendHex(out, static_cast<uint16_t>(b[4] | (b[5] << 8)), 4);
  out += '-';
  AppendHex(out, static_cast<uint16_t>(b[6] | (b[7] << 8)), 4);
  out += '-';
  AppendHex(out, b[8], 2);
  AppendHex(out, b[9], 2);
  out += '-';
  for (int i = 10; i < 16; ++i) AppendHex(out, b[i], 2);
  out += '}';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseGuid(std::string_view text, uint8_t out[16]) {
  text = TrimBlanks(text);
  if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
  uint8_t digits[16];  // the 32 hex digits as bytes in text order
  size_t n = 0;
  for (size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return false;
      continue;
    }
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    digits[n++] = static_cast<uint8_t>(hi << 4 | lo);
    ++i;
  }
  // The first three groups are little-endian numbers; the rest are bytes.
  const uint8_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) out[i] = digits[order[i]];
  return true;
}

// One value, no error translation.
void ReadOne(ValueType type, ByteReader& reader, std::string& out, const ValueReadContext& ctx) {
  switch (type) {
    case ValueType::None:
    case ValueType::XBase64Byte:  // only packed lists carry bytes
      return;
    case ValueType::XInt:
    case ValueType::XUInt:
    case ValueType::XEnum:
      AppendInteger(out, reader.i32());
      return;
    case ValueType::XInt8:
      AppendInteger(out, static_cast<int8_t>(reader.u8()));
      return;
    case ValueType::XUInt8:
      AppendInteger(out, reader.u8());
      return;
    case ValueType::XInt16:
      AppendInteger(out, static_cast<int16_t>(reader.u16()));
      return;
    case ValueType::XUInt16:
      AppendInteger(out, reader.u16());
      return;
    case ValueType::XUIntHex:
    case ValueType::XColor4ub:
      AppendHex(out, reader.u32(), 8);
      return;
    case ValueType::XBool:
      out += reader.u8() ? "true" : "false";
      return;
    case ValueType::XString:
      out += ctx.doc.Handle.Strings.Get(reader.varint());
      return;
    case ValueType::XFloat:
      AppendFloatText(out, reader.f32(), ctx.full_precision);
      return;
    case ValueType::XGUID:
      AppendGuid(out, reader.bytes(16));
      return;
    case ValueType::XVector2f:
    case ValueType::XVector3f:
    case ValueType::XVector4f:
    case ValueType::XMatrix34:
    case ValueType::XMatrix:
    case ValueType::XBoundBox:
    case ValueType::XKey: {
      const int n = FloatCount(type);
      if (!reader.has(4u * n)) throw ReadError("read beyond end of data");
      for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        AppendFloatText(out, reader.f32(), ctx.full_precision);
      }
      return;
    }
  }
}

// A packed "XString" item is quoted when reading the list back would not
// give it unchanged: empty, holding a blank or control character, or
// beginning with a double quote. Inner quotes are doubled.
void AppendPackedString(std::string& out, std::string_view item) {
  bool quote = item.empty() || item.front() == '"';
  for (size_t i = 0; !quote && i < item.size(); ++i) quote = IsBlank(item[i]);
  if (!quote) {
    out += item;
    return;
  }
  out += '"';
  for (char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The texts of `n` little-endian floats at `bytes`, each followed by one
// space. Written straight into `out` in chunks: the string grows by a
// chunk's worst case, the texts are written through a pointer and the string
// is cut back to what was written, so no value pays for a checked append.
void AppendPackedFloats(const uint8_t* bytes, size_t n, std::string& out, bool full_precision) {
  constexpr size_t kChunk = 512;
  constexpr size_t kMaxText = 17;  // the longest float text and its space
  for (size_t done = 0; done < n;) {
    const size_t chunk = std::min(kChunk, n - done);
    const size_t used = out.size();
    out.resize(used + chunk * kMaxText + kFloatTextRoom);
    char* o = out.data() + used;
    for (size_t i = 0; i < chunk; ++i, bytes += 4) {
      o = WriteFloatText(o, std::bit_cast<float>(ByteReader::load32(bytes)), full_precision);
      *o++ = ' ';
    }
    out.resize(static_cast<size_t>(o - out.data()));
    done += chunk;
  }
}

template <typename Int>
inline char* WriteInteger(char* o, Int value) {
  return std::to_chars(o, o + 24, value).ptr;
}

inline char* WriteHex(char* o, uint32_t value) {
  for (int i = 7; i >= 0; --i) {
    o[i] = kHexDigits[value & 15];
    value >>= 4;
  }
  return o + 8;
}

// The text of one packed integer, hexadecimal or XBool value at `p` (whose
// size the caller has checked), the same as ReadOne writes.
inline char* WritePackedInteger(ValueType type, const uint8_t* p, char* o) {
  switch (type) {
    case ValueType::XInt8:
      return WriteInteger(o, static_cast<int8_t>(p[0]));
    case ValueType::XUInt8:
      return WriteInteger(o, p[0]);
    case ValueType::XBool:
      std::memcpy(o, p[0] ? "true " : "false", 5);
      return o + (p[0] ? 4 : 5);
    case ValueType::XInt16:
      return WriteInteger(o, static_cast<int16_t>(p[0] | (p[1] << 8)));
    case ValueType::XUInt16:
      return WriteInteger(o, static_cast<uint16_t>(p[0] | (p[1] << 8)));
    case ValueType::XUIntHex:
    case ValueType::XColor4ub:
      return WriteHex(o, ByteReader::load32(p));
    default:  // XInt, XUInt, XEnum
      return WriteInteger(o, static_cast<int32_t>(ByteReader::load32(p)));
  }
}

// The texts of `count` fixed-size integer values at `bytes`, each followed
// by one space, written in chunks like the floats.
void AppendPackedIntegers(ValueType type, const uint8_t* bytes, size_t count, std::string& out) {
  const size_t size = (type == ValueType::XInt8 || type == ValueType::XUInt8 || type == ValueType::XBool) ? 1
                      : (type == ValueType::XInt16 || type == ValueType::XUInt16)                         ? 2
                                                                                                          : 4;
  constexpr size_t kChunk = 512;
  constexpr size_t kMaxText = 12;  // "-2147483648" and its space
  for (size_t done = 0; done < count;) {
    const size_t chunk = std::min(kChunk, count - done);
    const size_t used = out.size();
    out.resize(used + chunk * kMaxText + 32);
    char* o = out.data() + used;
    for (size_t i = 0; i < chunk; ++i, bytes += size) {
      o = WritePackedInteger(type, bytes, o);
      *o++ = ' ';
    }
    out.resize(static_cast<size_t>(o - out.data()));
    done += chunk;
  }
}

// Removes blanks at both ends of out[start..].
void TrimTail(std::string& out, size_t start) {
  size_t end = out.size();
  while (end > start && IsBlank(out[end - 1])) --end;
  size_t begin = start;
  while (begin < end && IsBlank(out[begin])) ++begin;
  out.resize(end);
  if (begin > start) out.erase(start, begin - start);
}

// The tokenizer of packed lists and multi-float texts.
template <typename Emit>
void Tokenize(std::string_view text, Emit&& emit) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::string unquoted;  // used only for tokens with doubled quotes
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) return;
    if (*p != '"') {
      const char* begin = p;
      while (p < end && !IsBlank(*p)) ++p;
      emit(std::string_view(begin, static_cast<size_t>(p - begin)));
      continue;
    }
    // Quoted: runs to the matching quote; "" inside stands for one quote. An
    // unterminated token runs to the end of the text.
    const char* begin = ++p;
    bool doubled = false;
    while (p < end) {
      if (*p == '"') {
        if (p + 1 < end && p[1] == '"') {
          doubled = true;
          p += 2;
          continue;
        }
        break;
      }
      ++p;
    }
    std::string_view raw(begin, static_cast<size_t>(p - begin));
    if (p < end) ++p;  // the closing quote
    if (!doubled) {
      emit(raw);
      continue;
    }
    unquoted.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
      unquoted += raw[i];
      if (raw[i] == '"') ++i;  // skip the second of a pair
    }
    emit(std::string_view(unquoted));
  }
}

// Integer part of the readings: optional sign, then decimal digits or
// ("$", "0x", "0X") hexadecimal digits. Exactly the whole text.
bool ParseInteger64(std::string_view s, int64_t& value) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (base == 10) {
    // Decimal stays within the signed 64-bit range.
    if (magnitude > (negative ? 0x8000000000000000ull : 0x7FFFFFFFFFFFFFFFull)) return false;
  }
  // Hexadecimal takes all 64 bits, so $FFFFFFFFFFFFFFFF is -1.
  value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

// Floats are gathered in a small block and appended to `out` a block at a
// time, which keeps the vector's growth check off the per-value path.
void WriteFloats(std::string_view text, ByteBuffer& out) {
  constexpr size_t kBlock = 256;
  uint8_t block[kBlock * 4];
  size_t used = 0;
  auto emit = [&](float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    uint8_t* b = block + used;
    b[0] = static_cast<uint8_t>(bits);
    b[1] = static_cast<uint8_t>(bits >> 8);
    b[2] = static_cast<uint8_t>(bits >> 16);
    b[3] = static_cast<uint8_t>(bits >> 24);
    used += 4;
    if (used == sizeof block) {
      AppendBytes(out, block, used);
      used = 0;
    }
  };
  // One pass over plain tokens: the reading stops at the blank that ends
  // the token. Other tokens are cut out and read in full; from a quoted
  // token on, the general tokenizer takes the rest of the text.
  const char* p = text.data();
  const char* end = p + text.size();
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    if (*p == '"') {
      Tokenize(std::string_view(p, static_cast<size_t>(end - p)),
               [&](std::string_view token) { emit(ParseFloatValue(token)); });
      break;
    }
    float value;
    const char* stop = ParsePlainFloatPrefix(p, end, value);
    if (stop && (stop == end || IsBlank(*stop))) {
      emit(value);
      p = stop;
      continue;
    }
    const char* begin = p;
    while (p < end && !IsBlank(*p)) ++p;
    emit(ParseFloatValue(std::string_view(begin, static_cast<size_t>(p - begin))));
  }
  AppendBytes(out, block, used);
}

// Bytes per value of the decimal integer types, 0 for the others.
int PackedIntegerWidth(ValueType type) {
  switch (type) {
    case ValueType::XInt:
    case ValueType::XUInt:
    case ValueType::XEnum:
      return 4;
    case ValueType::XInt16:
    case ValueType::XUInt16:
      return 2;
    case ValueType::XInt8:
    case ValueType::XUInt8:
      return 1;
    default:
      return 0;
  }
}

// Integer lists in one pass, like the float lists: a token of an optional
// minus and one to nine digits reads the same under the strict and the
// lenient rules (it fits 32 bits), so it is taken where the scan stands and
// cut to the type's width. Any other token goes to WriteValue, which applies
// the type's own rule and errors; from a quoted token on, the general
// tokenizer takes the rest.
void WriteIntegers(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc) {
  const int width = PackedIntegerWidth(type);
  constexpr size_t kBlock = 1024;
  uint8_t block[kBlock + 4];
  size_t used = 0;
  auto flush = [&] {
    AppendBytes(out, block, used);
    used = 0;
  };
  const char* p = text.data();
  const char* end = p + text.size();
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    const char* begin = p;
    if (*p != '"') {
      const bool negative = *p == '-';
      p += negative;
      const char* digits = p;
      uint32_t value = 0;
      while (p < end && p - digits < 10 && *p >= '0' && *p <= '9') value = value * 10 + static_cast<uint32_t>(*p++ - '0');
      const ptrdiff_t count = p - digits;
      if (count > 0 && count <= 9 && (p == end || IsBlank(*p))) {
        if (negative) value = 0 - value;
        for (int i = 0; i < width; ++i) block[used++] = static_cast<uint8_t>(value >> (8 * i));
        if (used >= kBlock) flush();
        continue;
      }
      while (p < end && !IsBlank(*p)) ++p;
      flush();  // keep the bytes in order around the general path
      WriteValue(type, std::string_view(begin, static_cast<size_t>(p - begin)), out, doc);
      continue;
    }
    flush();
    Tokenize(std::string_view(p, static_cast<size_t>(end - p)),
             [&](std::string_view token) { WriteValue(type, token, out, doc); });
    return;
  }
  flush();
}

}  // namespace

// ---- Decoding ---------------------------------------------------------------

void ReadValue(ValueType type, ByteReader& reader, std::string& out, const ValueReadContext& ctx) {
  Guarded(type, ctx, [&] { ReadOne(type, reader, out, ctx); });
}

void AppendPackedText(ValueType type, uint32_t count, ByteReader& reader, std::string& out,
                      const ValueReadContext& ctx, const ImageExtractHook* image_hook) {
  if (type == ValueType::None) return;
  const size_t start = out.size();
  Guarded(type, ctx, [&] {
    if (type == ValueType::XBase64Byte) {
      std::span<const uint8_t> bytes = reader.bytes(count);
      if (image_hook && *image_hook)
        out += (*image_hook)(bytes);
      else
        Base64EncodeBytes(bytes, out);
      return;
    }
    if (type == ValueType::XString) {
      for (uint32_t i = 0; i < count; ++i) {
        AppendPackedString(out, ctx.doc.Handle.Strings.Get(reader.varint()));
        out += ' ';
      }
      return;
    }
    // A count read from the file is not trusted: a list that cannot fit in
    // the rest of the container fails before any text is built.
    const int floats = FloatCount(type);
    const uint64_t fixed_size = floats ? 4u * floats
                                : type == ValueType::XGUID ? 16u
                                : (type == ValueType::XInt8 || type == ValueType::XUInt8 || type == ValueType::XBool) ? 1u
                                : (type == ValueType::XInt16 || type == ValueType::XUInt16) ? 2u
                                                                                            : 4u;
    if (!reader.has(fixed_size * count)) throw ReadError("read beyond end of data");
    if (floats || type == ValueType::XFloat) {
      AppendPackedFloats(reader.bytes(fixed_size * count).data(), fixed_size / 4 * count, out,
                         ctx.full_precision);
      return;
    }
    if (type != ValueType::XGUID) {
      AppendPackedIntegers(type, reader.bytes(fixed_size * count).data(), count, out);
      return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      ReadOne(type, reader, out, ctx);
      out += ' ';
    }
  });
  TrimTail(out, start);
}

// ---- Encoding ---------------------------------------------------------------

bool ParseStrictInteger(std::string_view text, int32_t& value) {
  std::string_view s = TrimBlanks(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  int32_t parsed = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = parsed;
  return true;
}

int64_t ParseLenientInteger(std::string_view text) {
  int64_t value = 0;
  return ParseInteger64(TrimBlanks(text), value) ? value : 0;
}

void WriteValue(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc) {
  switch (type) {
    case ValueType::None:
    case ValueType::XBase64Byte:
      return;
    case ValueType::XInt:
    case ValueType::XInt8:
    case ValueType::XUInt8:
    case ValueType::XInt16:
    case ValueType::XUInt16: {
      int32_t v = 0;
      if (!ParseStrictInteger(text, v)) ThrowWriteError(type, text);
      // Cut to the type's width without a range check: "300" as XUInt8 is 44.
      if (type == ValueType::XInt)
        AppendU32(out, static_cast<uint32_t>(v));
      else if (type == ValueType::XInt16 || type == ValueType::XUInt16)
        AppendU16(out, static_cast<uint16_t>(v));
      else
        AppendU8(out, static_cast<uint8_t>(v));
      return;
    }
    case ValueType::XUInt:
    case ValueType::XEnum:
      AppendU32(out, static_cast<uint32_t>(ParseLenientInteger(text)));
      return;
    case ValueType::XUIntHex:
    case ValueType::XColor4ub: {
      // The text is hexadecimal without a prefix: read it as "$" + text.
      std::string prefixed;
      prefixed.reserve(text.size() + 1);
      prefixed += '$';
      prefixed += text;
      AppendU32(out, static_cast<uint32_t>(ParseLenientInteger(prefixed)));
      return;
    }
    case ValueType::XBool: {
      std::string_view s = TrimBlanks(text);
      bool value = false;
      int32_t number = 0;
      if (s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' &&
          (s[3] | 0x20) == 'e')
        value = true;
      else if (s.size() == 5 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'a' && (s[2] | 0x20) == 'l' &&
               (s[3] | 0x20) == 's' && (s[4] | 0x20) == 'e')
        value = false;
      else if (ParseStrictInteger(s, number))
        value = number != 0;
      else
        ThrowWriteError(type, text);
      AppendU8(out, value ? 1 : 0);
      return;
    }
    case ValueType::XString:
      doc.WriteStringIndex(out, text);
      return;
    case ValueType::XFloat:
      AppendF32(out, ParseFloatValue(text));
      return;
    case ValueType::XGUID: {
      uint8_t guid[16];
      if (!ParseGuid(text, guid)) ThrowWriteError(type, text);
      AppendBytes(out, guid, 16);
      return;
    }
    case ValueType::XVector2f:
    case ValueType::XVector3f:
    case ValueType::XVector4f:
    case ValueType::XMatrix34:
    case ValueType::XMatrix:
    case ValueType::XBoundBox:
    case ValueType::XKey:
      WriteFloats(text, out);
      return;
  }
}

void WritePacked(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc,
                 const ImageInsertHook* image_hook) {
  if (type == ValueType::None) return;
  if (type == ValueType::XBase64Byte) {
    if (image_hook && *image_hook)
      (*image_hook)(text, out);
    else
      Base64DecodeText(text, out);
    return;
  }
  if (FloatCount(type) > 0 || type == ValueType::XFloat) {
    WriteFloats(text, out);
    return;
  }
  if (PackedIntegerWidth(type) > 0) {
    WriteIntegers(type, text, out, doc);
    return;
  }
  Tokenize(text, [&](std::string_view token) { WriteValue(type, token, out, doc); });
}

void ForEachToken(std::string_view text, const std::function<void(std::string_view)>& emit) {
  Tokenize(text, emit);
}

}  // namespace quarvel
