#include "xml/XmlText.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

#include "util/AsciiText.h"
#include "util/ByteReader.h"
#include "util/Errors.h"
#include "platform/Platform.h"
#include "xml/EncodingNames.h"
#include "xml/XmlMarkup.h"
#include "util/TextPosition.h"

namespace quarvel {

namespace {

// The declaration is short; a longer prefix is not searched.
constexpr size_t kDeclarationWindow = 512;

// The value of the encoding attribute in an 8-bit declaration at the start of
// `head`, or "" when there is none.
std::string DeclaredEncoding(std::string_view head) {
  // "<?xml" and white space: "<?xml-stylesheet ...?>" is no declaration.
  if (head.size() < 6 || head.substr(0, 5) != "<?xml" || !IsXmlSpace(head[5])) return std::string();
  size_t end = head.find("?>");
  if (end == std::string_view::npos) return std::string();
  std::string_view decl = head.substr(5, end - 5);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return std::string();
  size_t i = at + 8;
  while (i < decl.size() && IsXmlSpace(decl[i])) ++i;
  if (i >= decl.size() || decl[i] != '=') return std::string();
  ++i;
  while (i < decl.size() && IsXmlSpace(decl[i])) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return std::string();
  char quote = decl[i++];
  size_t close = decl.find(quote, i);
  if (close == std::string_view::npos) return std::string();
  return std::string(decl.substr(i, close - i));
}

}  // namespace

bool IsUtf8Encoding(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  return upper == "UTF-8" || upper == "UTF8" || upper == "US-ASCII" || upper == "ASCII";
}

std::string DetectXmlEncoding(const uint8_t* bytes, size_t size, size_t& bom_size) {
  ByteReader in(bytes, size);
  bom_size = 0;
  auto starts = [&in](std::initializer_list<uint8_t> prefix) {
    if (!in.Has(prefix.size())) return false;
    return std::equal(prefix.begin(), prefix.end(), in.Current());
  };
  // Byte-order marks, the longer UTF-32 forms first.
  if (starts({0xEF, 0xBB, 0xBF})) return bom_size = 3, "UTF-8";
  if (starts({0xFF, 0xFE, 0x00, 0x00})) return bom_size = 4, "UTF-32LE";
  if (starts({0x00, 0x00, 0xFE, 0xFF})) return bom_size = 4, "UTF-32BE";
  if (starts({0xFF, 0xFE})) return bom_size = 2, "UTF-16LE";
  if (starts({0xFE, 0xFF})) return bom_size = 2, "UTF-16BE";
  // Without a mark, "<?" shows the width and order of the characters.
  if (starts({0x3C, 0x00, 0x00, 0x00})) return "UTF-32LE";
  if (starts({0x00, 0x00, 0x00, 0x3C})) return "UTF-32BE";
  if (starts({0x3C, 0x00, 0x3F, 0x00})) return "UTF-16LE";
  if (starts({0x00, 0x3C, 0x00, 0x3F})) return "UTF-16BE";
  std::span<const uint8_t> head = in.Bytes(std::min(size, kDeclarationWindow));
  std::string declared =
      DeclaredEncoding(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
  // A 16- or 32-bit name declared by 8-bit text is returned as it stands:
  // converting refuses such a file.
  return declared.empty() ? "UTF-8" : declared;
}

namespace {

bool NamesWideEncoding(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  return upper.rfind("UTF-16", 0) == 0 || upper.rfind("UTF16", 0) == 0 || upper.rfind("UTF-32", 0) == 0 ||
         upper.rfind("UTF32", 0) == 0 || upper.rfind("UCS", 0) == 0;
}

// The text converted to UTF-8 by the system, or by EncodingNames for UTF-16
// and UTF-32, which Windows' code pages do not convert.
TextConversion ConvertText(const std::string& encoding, const uint8_t* in, size_t size, std::vector<char>& out) {
#ifdef _WIN32
  if (const std::optional<UnicodeForm> form = UnicodeFormOf(encoding)) {
    out.clear();
    const size_t end = DecodeUnicode(in, size, *form, out);
    if (end != size) return {TextFault::InvalidBytes, end};
    return {};
  }
#endif
  return ConvertToUtf8(TextEncoding{encoding, WindowsCodePageOf(encoding)}, in, size, out);
}

// Converts the text or throws the IoError that words the fault.
void ConvertOrThrow(const std::string& path, const std::string& encoding, const uint8_t* in, size_t size,
                    std::vector<char>& out) {
  const TextConversion done = ConvertText(encoding, in, size, out);
  switch (done.fault) {
    case TextFault::None:
      return;
    case TextFault::UnknownEncoding:
      throw IoError(IoErrorKind::EncodingUnsupported, {path, encoding});
    case TextFault::TooLarge:
      throw IoError(IoErrorKind::TooLargeToConvert, {path, encoding});
    case TextFault::InvalidBytes:
      throw InvalidTextBytes(path, encoding, in, done.invalid_at);
  }
}

}  // namespace

void ConvertXmlText(const std::string& path, const std::string& encoding, const uint8_t* in, size_t size,
                    std::vector<char>& out) {
  // Text that starts with an 8-bit "<?xml" has no byte-order mark and not
  // the shape of 16- or 32-bit characters: a wide name can only come from
  // its declaration, which the text contradicts.
  const std::string_view head(reinterpret_cast<const char*>(in), std::min<size_t>(size, 5));
  if (NamesWideEncoding(encoding) && head == "<?xml")
    throw IoError(IoErrorKind::EightBitDeclared, {path, encoding});
  ConvertOrThrow(path, encoding, in, size, out);
}

// The file's text as UTF-8, without its byte-order mark: the text whose
// offsets the parsed document keeps.
std::string XmlTextAsUtf8(const std::string& path, const uint8_t* bytes, size_t size, const std::string& encoding) {
  size_t bom_size = 0;
  DetectXmlEncoding(bytes, size, bom_size);
  if (IsUtf8Encoding(encoding)) return std::string(reinterpret_cast<const char*>(bytes) + bom_size, size - bom_size);
  std::vector<char> converted;
  ConvertXmlText(path, encoding, bytes + bom_size, size - bom_size, converted);
  return std::string(converted.begin(), converted.end());
}

std::string XmlTextAsUtf8(const std::string& path, const uint8_t* bytes, size_t size) {
  size_t bom_size = 0;
  return XmlTextAsUtf8(path, bytes, size, DetectXmlEncoding(bytes, size, bom_size));
}

IoError InvalidTextBytes(const std::string& path, const std::string& encoding, const uint8_t* in, size_t at) {
  std::vector<char> before;
  ConvertOrThrow(path, encoding, in, at, before);
  const TextPosition place = PositionOf(std::string_view(before.data(), before.size()), before.size());
  return IoError(IoErrorKind::InvalidTextBytes, {PlaceText(path, place), encoding});
}

}  // namespace quarvel
