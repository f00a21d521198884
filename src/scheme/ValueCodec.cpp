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

#include "scheme/DigitRun.h"
#include "util/AsciiText.h"
#include "util/Base64.h"
#include "util/Errors.h"
#include "util/GuidText.h"
#include "xom/Xom.h"
#include "xom/XTypes.h"

namespace quarvel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string_view ContainerTypeName(const ValueReadContext& ctx) {
  if (!ctx.type_name.empty()) return ctx.type_name;
  const int t = static_cast<int>(ctx.container.XType);
  return t >= 0 && t < kXTypeCount ? XomTypeNames[t] : XomTypeNames[0];
}

RunError ReadFailure(ErrorKind kind, ValueType type, const ValueReadContext& ctx) {
  return RunError(kind, {ValueTypeName(type), ContainerPlace(ctx.container.Index, ContainerTypeName(ctx))});
}

[[noreturn]] void ThrowWriteError(ValueType type, std::string_view text) {
  throw RunError(ErrorKind::ValueNotWritten, {ValueTypeName(type), text});
}

// Runs a decoding step and turns its failures into the run's error lines:
// a read past the container's end, or anything else that is not already a
// reported error, a file error or a lack of memory.
template <typename Step>
void Guarded(ValueType type, const ValueReadContext& ctx, Step step) {
  try {
    step();
  } catch (const ReadError&) {
    throw ReadFailure(ErrorKind::ValueOutOfContainer, type, ctx);
  } catch (const RunError&) {
    throw;
  } catch (const IoError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    throw ReadFailure(ErrorKind::ValueNotRead, type, ctx);
  }
}

// ---- Formatting: one value's bytes -> its text ------------------------------
//
// Each value type has one formatter, used for a single value and for every
// value of a packed list alike. A formatter writes at a raw pointer with
// kMaxValueText bytes of room and returns the end of its text, so packed
// lists write a chunk of values into one resized string without a checked
// append per value.

// The longest text of a fixed-width value (a 4 x 4 matrix of float texts
// and their spaces), with the float writer's scratch room after it.
constexpr size_t kMaxValueText = 16 * 17 + kFloatTextRoom;

template <typename Int>
inline char* WriteInteger(char* o, Int value) {
  return std::to_chars(o, o + 24, value).ptr;
}

inline char* WriteHex(char* o, uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    o[i] = kHexDigits[value & 15];
    value >>= 4;
  }
  return o + digits;
}

// The text of the value of fixed-width type T at `p` (TraitsOf(T).width
// bytes, checked by the caller).
template <ValueType kType>
inline char* FormatValue(const uint8_t* p, char* o, bool full_precision) {
  constexpr ValueTraits kTraits = TraitsOf(kType);
  if constexpr (kTraits.text == ValueText::Signed || kTraits.text == ValueText::Unsigned) {
    constexpr bool kSigned = kTraits.text == ValueText::Signed;
    if constexpr (kTraits.width == 1) {
      return kSigned ? WriteInteger(o, static_cast<int8_t>(p[0])) : WriteInteger(o, p[0]);
    } else if constexpr (kTraits.width == 2) {
      const auto v = static_cast<uint16_t>(p[0] | (p[1] << 8));
      return kSigned ? WriteInteger(o, static_cast<int16_t>(v)) : WriteInteger(o, v);
    } else {
      static_assert(kTraits.width == 4 && kSigned, "32-bit decimal texts are signed");
      return WriteInteger(o, static_cast<int32_t>(ByteReader::Load32(p)));
    }
  } else if constexpr (kTraits.text == ValueText::Hex) {
    return WriteHex(o, ByteReader::Load32(p), 8);
  } else if constexpr (kTraits.text == ValueText::Bool) {
    std::memcpy(o, p[0] ? "true " : "false", 5);
    return o + (p[0] ? 4 : 5);
  } else if constexpr (kTraits.text == ValueText::Float) {
    return WriteFloatText(o, std::bit_cast<float>(ByteReader::Load32(p)), full_precision);
  } else if constexpr (kTraits.text == ValueText::Floats) {
    for (int i = 0; i < kTraits.floats; ++i) {
      if (i) *o++ = ' ';
      o = WriteFloatText(o, std::bit_cast<float>(ByteReader::Load32(p + 4 * i)), full_precision);
    }
    return o;
  } else {
    static_assert(kTraits.text == ValueText::Guid, "a fixed-width type");
    return WriteGuidText(o, p);
  }
}

// The longest text a fixed-width value of these traits can have.
constexpr size_t LongestText(const ValueTraits& t) {
  switch (t.text) {
    case ValueText::Signed:
    case ValueText::Unsigned: return 11;  // "-2147483648"
    case ValueText::Hex: return 8;
    case ValueText::Bool: return 5;
    case ValueText::Float: return 16;
    case ValueText::Floats: return 17 * size_t{t.floats};
    case ValueText::Guid: return kGuidTextSize;
    default: return 0;
  }
}

// Calls `f` with std::integral_constant<ValueType, T> for the fixed-width
// type `type`, so the work inside is compiled once per type; returns false
// for the others (strings, raw bytes, none).
template <typename F>
bool WithFixedType(ValueType type, F&& f) {
  switch (type) {
#define QUARVEL_FIXED(T)                                        \
  case ValueType::T:                                            \
    f(std::integral_constant<ValueType, ValueType::T>{});       \
    return true;
    QUARVEL_FIXED(XInt) QUARVEL_FIXED(XUInt) QUARVEL_FIXED(XInt8) QUARVEL_FIXED(XUInt8)
    QUARVEL_FIXED(XInt16) QUARVEL_FIXED(XUInt16) QUARVEL_FIXED(XFloat) QUARVEL_FIXED(XBool)
    QUARVEL_FIXED(XEnum) QUARVEL_FIXED(XColor4ub) QUARVEL_FIXED(XVector2f) QUARVEL_FIXED(XVector3f)
    QUARVEL_FIXED(XVector4f) QUARVEL_FIXED(XUIntHex) QUARVEL_FIXED(XGUID) QUARVEL_FIXED(XMatrix34)
    QUARVEL_FIXED(XMatrix) QUARVEL_FIXED(XBoundBox) QUARVEL_FIXED(XKey)
#undef QUARVEL_FIXED
    default:
      return false;
  }
}

// The texts of `count` values of type T at `bytes`, each followed by one
// space, written in chunks: the string grows by a chunk's worst case, the
// texts go through a pointer and the string is cut back to what was written.
template <ValueType kType>
void AppendPackedFixed(const uint8_t* bytes, size_t count, std::string& out, bool full_precision) {
  constexpr size_t kWidth = TraitsOf(kType).width;
  constexpr size_t kChunk = 512;
  constexpr size_t kRoom = LongestText(TraitsOf(kType)) + 1;  // and the space
  for (size_t done = 0; done < count;) {
    const size_t chunk = std::min(kChunk, count - done);
    const size_t used = out.size();
    out.resize(used + chunk * kRoom + kMaxValueText);
    char* o = out.data() + used;
    for (size_t i = 0; i < chunk; ++i, bytes += kWidth) {
      o = FormatValue<kType>(bytes, o, full_precision);
      *o++ = ' ';
    }
    out.resize(static_cast<size_t>(o - out.data()));
    done += chunk;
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

// One value, no error translation.
void ReadOne(ValueType type, ByteReader& reader, std::string& out, const ValueReadContext& ctx) {
  const bool fixed = WithFixedType(type, [&](auto t) {
    constexpr ValueType kType = decltype(t)::value;
    const std::span<const uint8_t> bytes = reader.Bytes(TraitsOf(kType).width);
    char text[kMaxValueText];
    out.append(text, static_cast<size_t>(FormatValue<kType>(bytes.data(), text, ctx.full_precision) - text));
  });
  if (!fixed && type == ValueType::XString) out += ctx.doc.Handle.Strings.Get(reader.VarInt());
  // None, and XBase64Byte outside a packed list: nothing.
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

// The one tokenizer of packed lists and multi-float texts. Tokens are
// separated by runs of characters up to and including the space; a token
// that begins with a double quote runs to the matching quote, a doubled
// quote inside standing for one (an unterminated token runs to the end).
//
// `plain(p, end)` is offered every unquoted token where it starts, so a list
// of numbers is read in one pass without first finding each token's end: it
// returns the token's end when it has read the whole token, or null, and
// then the token's whole text goes to `emit`, as every quoted token does
// (unquoted).
template <typename Plain, typename Emit>
void Tokenize(std::string_view text, Plain&& plain, Emit&& emit) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::string unquoted;  // used only for tokens with doubled quotes
  for (;;) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) return;
    if (*p != '"') {
      if (const char* stop = plain(p, end)) {
        p = stop;
        continue;
      }
      const char* begin = p;
      while (p < end && !IsBlank(*p)) ++p;
      emit(std::string_view(begin, static_cast<size_t>(p - begin)));
      continue;
    }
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

// No fast path: every token goes to `emit`.
constexpr auto kNoPlainReading = [](const char*, const char*) -> const char* { return nullptr; };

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

// Appends the low `width` bytes of `value`, least significant first.
inline void AppendLow(ByteBuffer& out, uint64_t value, size_t width) {
  switch (width) {
    case 1: AppendU8(out, static_cast<uint8_t>(value)); return;
    case 2: AppendU16(out, static_cast<uint16_t>(value)); return;
    default: AppendU32(out, static_cast<uint32_t>(value)); return;
  }
}

// The list readers gather values in a small block on the stack and append
// it to `out` a block at a time, which keeps the vector's growth check off
// the per-value path; the block and its fill are plain locals, so they stay
// in registers across the number readers.
constexpr size_t kWriteBlock = 1024;

// The range of values a decimal integer type holds as its text shows them:
// its signed or unsigned range; 32-bit types take both readings (XUInt
// texts are signed).
struct IntegerRange {
  int64_t low, high;
};
constexpr IntegerRange RangeOf(const ValueTraits& t) {
  const int bits = 8 * t.width;
  if (bits == 32) return {INT32_MIN, UINT32_MAX};
  if (t.text == ValueText::Unsigned) return {0, (int64_t{1} << bits) - 1};
  return {-(int64_t{1} << (bits - 1)), (int64_t{1} << (bits - 1)) - 1};
}

// Each token of `text` as one float: plain decimals are read where the scan
// stands, any other token in full. Returns the number of floats.
size_t WriteFloats(std::string_view text, ByteBuffer& out, ValueType type, ValueTextReport* report) {
  size_t floats = 0;
  uint8_t block[kWriteBlock + 8];
  size_t used = 0;
  auto put = [&](float value) {
    ++floats;
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    std::memcpy(block + used, &bits, 4);  // little-endian hosts only, as the whole codec
    used += 4;
    if (used >= kWriteBlock) {
      AppendBytes(out, block, used);
      used = 0;
    }
  };
  const char separator = DecimalSeparator();
  Tokenize(
      text,
      [&](const char* p, const char* end) -> const char* {
        // Runs of short plain tokens first, straight into the list.
        float run[kWriteBlock / 4];
        const char* start = p;
        while (const size_t n = ReadShortFloats(p, end, separator, run, std::size(run))) {
          AppendBytes(out, block, used);
          used = 0;
          AppendBytes(out, run, 4 * n);  // little-endian hosts only, as the whole codec
          floats += n;
        }
        if (p != start) return p;
        float value;
        const char* stop = p;
        if (!ReadPlainFloatPrefix(stop, end, value) || (stop != end && !IsBlank(*stop))) return nullptr;
        put(value);
        return stop;
      },
      [&](std::string_view token) {
        bool converted = true;
        put(ParseFloatValue(token, &converted));
        if (!converted && report) report->Unconverted(type, token);
      });
  AppendBytes(out, block, used);
  return floats;
}

// Integer lists of a decimal type (Signed or Unsigned text): a token of an
// optional minus and one to nine digits reads the same under the strict and
// the lenient rules (it fits 32 bits), so it is taken where the scan stands
// and cut to the type's width. Any other token goes to WriteValue, which
// applies the type's own rule and errors.
template <size_t kWidth>
void WriteIntegersOfWidth(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc,
                          ValueTextReport* report) {
  // Nine digits always fit 32 bits; narrower types check their range.
  const IntegerRange range = RangeOf(TraitsOf(type));
  uint8_t block[kWriteBlock + 8];
  size_t used = 0;
  Tokenize(
      text,
      [&](const char* p, const char* end) -> const char* {
        const bool negative = *p == '-';
        p += negative;
        const char* digits = p;
        uint32_t value = 0;
        // Up to seven digits from one word, where eight bytes remain;
        // longer runs and the end of the text a digit at a time.
        const int lanes = end - p >= 8 ? LeadingDigitLanes(DigitLanes(p)) : 8;
        if (lanes < 8) {
          if (lanes > 0) value = static_cast<uint32_t>(EightDigitValue(DigitLanes(p) << (64 - 8 * lanes)));
          p += lanes;
        } else {
          while (p < end && p - digits < 10 && *p >= '0' && *p <= '9')
            value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        }
        const ptrdiff_t count = p - digits;
        if (count == 0 || count > 9 || (p != end && !IsBlank(*p))) return nullptr;
        if constexpr (kWidth < 4) {
          if (negative ? -int64_t{value} < range.low : int64_t{value} > range.high) {
            if (report)
              report->OutOfRange(type,
                                 std::string_view(digits - negative, static_cast<size_t>(p - digits) + negative));
          }
        }
        if (negative) value = 0 - value;
        for (size_t i = 0; i < kWidth; ++i) block[used + i] = static_cast<uint8_t>(value >> (8 * i));
        used += kWidth;
        if (used >= kWriteBlock) {
          AppendBytes(out, block, used);
          used = 0;
        }
        return p;
      },
      [&](std::string_view token) {
        AppendBytes(out, block, used);  // the bytes stay in order around the general path
        used = 0;
        WriteValue(type, token, out, doc, report);
      });
  AppendBytes(out, block, used);
}

void WriteIntegers(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc, ValueTextReport* report) {
  switch (TraitsOf(type).width) {
    case 1: return WriteIntegersOfWidth<1>(type, text, out, doc, report);
    case 2: return WriteIntegersOfWidth<2>(type, text, out, doc, report);
    default: return WriteIntegersOfWidth<4>(type, text, out, doc, report);
  }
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
      std::span<const uint8_t> bytes = reader.Bytes(count);
      if (image_hook && *image_hook)
        out += (*image_hook)(bytes);
      else
        Base64EncodeBytes(bytes, out);
      return;
    }
    if (type == ValueType::XString) {
      for (uint32_t i = 0; i < count; ++i) {
        AppendPackedString(out, ctx.doc.Handle.Strings.Get(reader.VarInt()));
        out += ' ';
      }
      return;
    }
    // A count read from the file is not trusted: a list that cannot fit in
    // the rest of the container fails before any text is built.
    const uint64_t bytes = uint64_t{TraitsOf(type).width} * count;
    if (!reader.Has(bytes)) throw ReadError("read beyond end of data", reader.Pos());
    const uint8_t* data = reader.Bytes(bytes).data();
    if (FloatCount(type) > 0) {
      // A list of n-float values is the list of their floats: the same text.
      AppendPackedFixed<ValueType::XFloat>(data, size_t{count} * FloatCount(type), out, ctx.full_precision);
      return;
    }
    WithFixedType(type, [&](auto t) { AppendPackedFixed<decltype(t)::value>(data, count, out, ctx.full_precision); });
  });
  TrimTail(out, start);
}

// ---- Packed lists in slices -----------------------------------------------

namespace {
// Bytes per slice: whole values of every width (1, 2, 4, 8, 12, 16, 24, 48,
// 64) and whole three-byte Base64 groups; a few hundred kilobytes of text,
// which stay in the cache until they are written.
constexpr size_t kSliceBytes = size_t{3} << 16;
static_assert(kSliceBytes % 3 == 0 && kSliceBytes % 64 == 0 && kSliceBytes % 48 == 0 && kSliceBytes % 24 == 0);
}  // namespace

bool PackedList::Slices(ValueType type) {
  switch (TraitsOf(type).text) {
    case ValueText::Signed:
    case ValueText::Unsigned:
    case ValueText::Float:
    case ValueText::Floats:
    case ValueText::Bytes: return true;
    default: return false;
  }
}

size_t PackedList::SliceCount() const { return (bytes.size() + kSliceBytes - 1) / kSliceBytes; }

void PackedList::AppendSlice(size_t k, std::string& out) const {
  const size_t at = k * kSliceBytes;
  const std::span<const uint8_t> slice = bytes.subspan(at, std::min(kSliceBytes, bytes.size() - at));
  if (type == ValueType::XBase64Byte) {
    Base64EncodeBytes(slice, out);
    return;
  }
  // Every value's text is followed by a space; the list's text has none
  // after its last value.
  if (FloatCount(type) > 0) {
    AppendPackedFixed<ValueType::XFloat>(slice.data(), slice.size() / 4, out, full_precision);
  } else {
    WithFixedType(type, [&](auto t) {
      constexpr ValueType kType = decltype(t)::value;
      AppendPackedFixed<kType>(slice.data(), slice.size() / TraitsOf(kType).width, out, full_precision);
    });
  }
  if (k + 1 == SliceCount() && !slice.empty()) out.pop_back();
}

// ---- Encoding ---------------------------------------------------------------

bool ParseStrictInteger(std::string_view text, int32_t& value) {
  return ParseWholeDecimal(TrimBlanks(text), value);
}

int64_t ParseLenientInteger(std::string_view text, bool* converted) {
  int64_t value = 0;
  const bool ok = ParseInteger64(TrimBlanks(text), value);
  if (converted) *converted = ok;
  return ok ? value : 0;
}

void WriteValue(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc, ValueTextReport* report) {
  const ValueTraits& traits = TraitsOf(type);
  switch (traits.reading) {
    case ValueReading::Nothing:
    case ValueReading::Base64:  // only packed lists carry bytes
      return;
    case ValueReading::Strict: {
      int32_t v = 0;
      if (!ParseStrictInteger(text, v)) ThrowWriteError(type, text);
      // Cut to the type's width: "300" as XUInt8 is 44. (A strict 32-bit
      // value is in range by its reading.)
      if (report && traits.width < 4) {
        const IntegerRange range = RangeOf(traits);
        if (v < range.low || v > range.high) report->OutOfRange(type, text);
      }
      AppendLow(out, static_cast<uint32_t>(v), traits.width);
      return;
    }
    case ValueReading::Lenient: {
      bool converted = true;
      const int64_t value = ParseLenientInteger(text, &converted);
      if (report && !converted) report->Unconverted(type, text);
      if (report && converted && (value < INT32_MIN || value > UINT32_MAX)) report->OutOfRange(type, text);
      AppendLow(out, static_cast<uint64_t>(value), traits.width);
      return;
    }
    case ValueReading::HexText: {
      // The text is hexadecimal without a prefix: read it as "$" + text.
      std::string prefixed;
      prefixed.reserve(text.size() + 1);
      prefixed += '$';
      prefixed += text;
      bool converted = true;
      const int64_t value = ParseLenientInteger(prefixed, &converted);
      if (report && !converted) report->Unconverted(type, text);
      if (report && converted && (value < 0 || value > UINT32_MAX)) report->OutOfRange(type, text);
      AppendLow(out, static_cast<uint64_t>(value), traits.width);
      return;
    }
    case ValueReading::Bool: {
      std::string_view s = TrimBlanks(text);
      bool value = false;
      int32_t number = 0;
      if (EqualsIgnoringCase(s, "true"))
        value = true;
      else if (EqualsIgnoringCase(s, "false"))
        value = false;
      else if (ParseStrictInteger(s, number))
        value = number != 0;
      else
        ThrowWriteError(type, text);
      AppendU8(out, value ? 1 : 0);
      return;
    }
    case ValueReading::String:
      doc.WriteStringIndex(out, text);
      return;
    case ValueReading::Floats:
      // A single float reads its whole text; the others one float per token.
      if (traits.text == ValueText::Float) {
        bool converted = true;
        AppendF32(out, ParseFloatValue(text, &converted));
        if (!converted && report) report->Unconverted(type, text);
      } else if (const size_t floats = WriteFloats(text, out, type, report); floats != traits.floats && report) {
        report->FloatCountDiffers(type, text, floats);
      }
      return;
    case ValueReading::Guid: {
      const std::optional<std::array<uint8_t, 16>> guid = ParseGuidText(text);
      if (!guid) ThrowWriteError(type, text);
      AppendBytes(out, guid->data(), guid->size());
      return;
    }
  }
}

void WritePacked(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc,
                 const ImageInsertHook* image_hook, ValueTextReport* report) {
  const ValueTraits& traits = TraitsOf(type);
  switch (traits.reading) {
    case ValueReading::Nothing:
      return;
    case ValueReading::Base64:
      if (image_hook && *image_hook)
        (*image_hook)(text, out);
      else
        Base64DecodeText(text, out);
      return;
    case ValueReading::Floats:
      WriteFloats(text, out, type, report);
      return;
    default:
      if (traits.text == ValueText::Signed || traits.text == ValueText::Unsigned) {
        WriteIntegers(type, text, out, doc, report);
        return;
      }
      Tokenize(text, kNoPlainReading, [&](std::string_view token) { WriteValue(type, token, out, doc, report); });
      return;
  }
}

void ForEachToken(std::string_view text, const std::function<void(std::string_view)>& emit) {
  Tokenize(text, kNoPlainReading, emit);
}

}  // namespace quarvel
