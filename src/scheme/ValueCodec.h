// The codec between field values in container bytes and their text in the
// archive, for the 21 value types, and the float text rules.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "scheme/Scheme.h"
#include "util/ByteReader.h"
#include "util/ByteWriter.h"

namespace quarvel {

class TXom;
struct TContainer;

// ---- Decimal separator -------------------------------------------------

// The decimal separator of float texts: the system's (on POSIX the decimal
// point of the locale named by LC_ALL, LC_NUMERIC or LANG, on Windows the
// one of the user's regional settings), read once at start by
// InitDecimalSeparatorFromEnvironment. Tests set it directly.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
void InitDecimalSeparatorFromEnvironment();

// ---- Float text ----------------------------------------------------------

// Appends the float text of `x`: 7 significant digits with halves rounded away
// from zero on the exact value, fixed or scientific form; "NAN", "INF",
// "-INF", "0" for both zeros. With `full_precision`, the shortest text of
// precisions 7 to 15 that reads back to the same 32 bits ("-0" for negative
// zero).
void AppendFloatText(std::string& out, float x, bool full_precision);
std::string FormatFloatValue(float x, bool full_precision);
// The same text written at `out`, which must have kFloatTextRoom bytes of
// room (the text itself is at most 16 bytes; the rest is scratch for fixed
// size copies). Returns the end of the text.
constexpr size_t kFloatTextRoom = 64;
char* WriteFloatText(char* out, float x, bool full_precision);
// The float text at one precision (1..15 significant digits; the archive
// uses 7), by the same rules. The full-precision mode is defined through the
// texts of precisions 7 to 15; this is what tests check it against.
void AppendFloatTextWithPrecision(std::string& out, float x, int precision);

// Float reading: the first comma or full stop is taken as the decimal
// separator; "NAN", "INF", "-INF" (any case) give NaN and infinities; text that
// does not convert gives 0. Rounded to single precision, ties to even.
float ParseFloatValue(std::string_view text, bool* converted = nullptr);
// The fast part of that reading, for scanning lists: reads a plain decimal
// (optional minus, digits, at most one decimal point, no exponent) starting
// at `at`, moves `at` to where it stops and returns true; returns false and
// leaves `at` and `value` alone when the text needs the full reading. When
// the new `at` ends the token, `value` is what ParseFloatValue gives for it.
bool ReadPlainFloatPrefix(const char*& at, const char* end, float& value);
// That reading for a run of tokens at `at`, each at most fifteen bytes with
// at most eight digits before and after the point, each followed by blanks:
// stores up to `room` floats in `values` (each what ReadPlainFloatPrefix
// gives), moves `at` past them and their blanks, and returns how many. It
// stops at the first other token, which ReadPlainFloatPrefix then reads, and
// kShortFloatWindow bytes before `end`: it reads that many bytes at each
// token. `separator` is DecimalSeparator().
inline constexpr size_t kShortFloatWindow = 18;
size_t ReadShortFloats(const char*& at, const char* end, char separator, float* values, size_t room);

// ---- Decoding (container bytes -> text) ----------------------------------

// What the messages of a failed read name.
struct ValueReadContext {
  const TXom& doc;
  const TContainer& container;
  // The container's type as its element names it; empty: the catalogue name.
  std::string_view type_name = {};
  bool full_precision = false;  // "-xfloat": float texts that read back to the same bits
};

// Appends the text of one value of `type` read at `reader` (which is bounded
// by the container's end). A type of None reads nothing and appends nothing;
// "XBase64Byte" outside a packed list reads nothing. Throws RunError
// (ValueOutOfContainer) when the value runs past the container's end.
void ReadValue(ValueType type, ByteReader& reader, std::string& out, const ValueReadContext& ctx);

// Hands `count` raw bytes of an "XImage" object to image extraction and
// returns the text to put into the archive. Set by the decoder; when unset,
// Base64 text is used.
using ImageExtractHook = std::function<std::string(std::span<const uint8_t> bytes)>;

// Appends the packed text of `count` values of `type`: each value's text
// followed by one space, then surrounding white space trimmed. XString items
// that are empty, contain a character at or below the space, or begin with a
// double quote are written in double quotes with inner quotes doubled, so the
// tokenizer reads them back exactly. For "XBase64Byte" the `count` bytes
// become Base64 text, or go to `image_hook` when it is given.
void AppendPackedText(ValueType type, uint32_t count, ByteReader& reader, std::string& out,
                      const ValueReadContext& ctx, const ImageExtractHook* image_hook = nullptr);

// A large packed list of numbers or raw bytes whose text is made only when
// it is written out, slice by slice: its text runs to several times its
// bytes, and is never held whole. The slices, made in order and joined, are
// AppendPackedText's text of the list.
struct PackedList {
  ValueType type = ValueType::None;  // see Slices
  std::span<const uint8_t> bytes;    // the list's bytes, all of its values
  bool full_precision = false;       // "-xfloat"

  // Whether lists of `type` can be made in slices: numbers (no blank in any
  // value's text) and "XBase64Byte" (slices of whole three-byte groups).
  static bool Slices(ValueType type);
  size_t SliceCount() const;
  // Appends the text of slice `k`, 0 <= k < SliceCount().
  void AppendSlice(size_t k, std::string& out) const;
};

// ---- Encoding (text -> container bytes) ----------------------------------

// Told about value texts that the rules read with a loss. The bytes are
// written as the rules say all the same; the encoder turns these reports
// into warnings with a place. `token` is the text that was read: a view into
// the value's text, except for a quoted list item with doubled quotes.
class ValueTextReport {
 public:
  virtual ~ValueTextReport() = default;
  // A text the type's rule cannot convert: 0 is written.
  virtual void Unconverted(ValueType type, std::string_view token) = 0;
  // An integer outside the type's range: its low bits are written.
  virtual void OutOfRange(ValueType type, std::string_view token) = 0;
  // A multi-float text with another number of floats than its type holds:
  // the floats it has are written.
  virtual void FloatCountDiffers(ValueType type, std::string_view text, size_t floats) = 0;
};

// Appends the bytes of one value of `type` given as `text`. None writes
// nothing; multi-float types write each token of the text as one float.
// Throws RunError (ValueNotWritten) for text that the strict
// integer, XBool or XGUID rules reject.
void WriteValue(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc,
                ValueTextReport* report = nullptr);

// Appends the bytes of a packed list given as its text (the caller has
// written the count). "XBase64Byte" text is Base64-decoded, or handed to
// `image_hook` when given (the data element belongs to an "XImage" object).
using ImageInsertHook = std::function<void(std::string_view text, ByteBuffer& out)>;
void WritePacked(ValueType type, std::string_view text, ByteBuffer& out, TXom& doc,
                 const ImageInsertHook* image_hook = nullptr, ValueTextReport* report = nullptr);

// Calls `emit` for each token of `text`: tokens are separated by runs of
// characters up to and including the space; a token that begins with a
// double quote runs to the matching quote, a doubled quote inside standing
// for one (the token is passed unquoted).
void ForEachToken(std::string_view text, const std::function<void(std::string_view)>& emit);

// Integer readings of the encoder.
// Strict: an optionally signed decimal integer in the signed 32-bit range.
bool ParseStrictInteger(std::string_view text, int32_t& value);
// Lenient: white space and control characters trimmed, optionally signed
// 64-bit integer, "$" selects hexadecimal; anything else gives 0 (and
// `converted`, when given, false).
int64_t ParseLenientInteger(std::string_view text, bool* converted = nullptr);

}  // namespace quarvel
