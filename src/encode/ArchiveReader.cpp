#include "encode/ArchiveReader.h"

#include <algorithm>
#include <cstring>

#include "util/ByteReader.h"
#include "util/Errors.h"
#include "util/FileIO.h"
#include "util/Platform.h"
#include "util/TextPosition.h"

namespace quarvel {

namespace {

// The declaration is short; a longer prefix is not searched.
constexpr size_t kDeclarationWindow = 512;

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of the encoding attribute in an 8-bit declaration at the start of
// `head`, or "" when there is none.
std::string DeclaredEncoding(std::string_view head) {
  if (head.substr(0, 5) != "<?xml") return std::string();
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

bool IsUtf8Name(const std::string& upper) {
  return upper == "UTF-8" || upper == "UTF8" || upper == "US-ASCII" || upper == "ASCII";
}

}  // namespace

std::string DetectArchiveEncoding(const uint8_t* bytes, size_t size, size_t& bom_size) {
  ByteReader in(bytes, size);
  bom_size = 0;
  auto starts = [&in](std::initializer_list<uint8_t> prefix) {
    if (!in.has(prefix.size())) return false;
    return std::equal(prefix.begin(), prefix.end(), in.current());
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
  std::span<const uint8_t> head = in.bytes(std::min(size, kDeclarationWindow));
  std::string declared =
      DeclaredEncoding(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
  std::string upper = AsciiUpper(declared);
  // An 8-bit file cannot be UTF-16 or UTF-32 whatever its declaration says.
  if (declared.empty() || upper.rfind("UTF-16", 0) == 0 || upper.rfind("UTF-32", 0) == 0 ||
      upper.rfind("UCS-", 0) == 0)
    return "UTF-8";
  return declared;
}

namespace {

// Turns the `size` bytes at `bytes` (writable: the file's mapping or
// `archive.buffer`) into UTF-8 text and parses it in place. Returns the
// parse result and the encoding found.
pugi::xml_parse_result ParseInPlace(const std::string& path, Archive& archive, uint8_t* bytes, size_t size,
                                    std::string& encoding) {
  size_t bom_size = 0;
  encoding = DetectArchiveEncoding(bytes, size, bom_size);
  archive.path = path;
  archive.encoding = encoding;
  void* text = bytes + bom_size;
  size_t text_size = size - bom_size;
  if (!IsUtf8Name(AsciiUpper(encoding))) {
    std::vector<char> converted;
    ConvertToUtf8(path, encoding, bytes + bom_size, text_size, converted);
    archive.buffer.assign(converted.begin(), converted.end());
    archive.mapped = FileBuffer();
    text = archive.buffer.data();
    text_size = archive.buffer.size();
  }
  // The tree of an archive of small elements takes about twice its text;
  // the first block's guess is capped, later blocks double.
  constexpr size_t kLargestGuess = size_t{256} << 20;
  archive.text = static_cast<const char*>(text);
  archive.text_size = text_size;
  TreeArena::Use use(archive.arena, std::min(text_size * 2, kLargestGuess));
  return archive.document.load_buffer_inplace(text, text_size, kArchiveParseFlags, pugi::encoding_utf8);
}

// The file's text as UTF-8, without its byte-order mark: the text whose
// offsets the parsed document keeps.
std::string PristineText(const std::string& path, const uint8_t* bytes, size_t size, const std::string& encoding) {
  size_t bom_size = 0;
  DetectArchiveEncoding(bytes, size, bom_size);
  if (IsUtf8Name(AsciiUpper(encoding))) return std::string(reinterpret_cast<const char*>(bytes) + bom_size, size - bom_size);
  std::vector<char> converted;
  ConvertToUtf8(path, encoding, bytes + bom_size, size - bom_size, converted);
  return std::string(converted.begin(), converted.end());
}

// The parser has rewritten the text before a fault in place (names and
// values are cut with zero bytes), so the fault is located in the untouched
// bytes of the file, converted to UTF-8 once more when need be.
[[noreturn]] void ThrowParseError(const std::string& path, const uint8_t* bytes, size_t size,
                                  const std::string& encoding, const pugi::xml_parse_result& result) {
  const std::string text = PristineText(path, bytes, size, encoding);
  const TextPosition at = PositionOf(text, result.offset < 0 ? 0 : static_cast<size_t>(result.offset));
  throw IoError(path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                ": archive is not well-formed XML: " + result.description());
}

}  // namespace

std::string ArchiveTextAsUtf8(const std::string& path, const uint8_t* bytes, size_t size) {
  size_t bom_size = 0;
  return PristineText(path, bytes, size, DetectArchiveEncoding(bytes, size, bom_size));
}

void ParseArchive(const std::string& path, const uint8_t* bytes, size_t size, Archive& archive) {
  archive.buffer.assign(bytes, bytes + size);
  archive.buffer.push_back(0);
  archive.source = std::span<const uint8_t>(bytes, size);
  std::string encoding;
  pugi::xml_parse_result result = ParseInPlace(path, archive, archive.buffer.data(), size, encoding);
  if (!result) ThrowParseError(path, bytes, size, encoding, result);
}

void LoadArchiveFile(const std::string& path, Archive& archive) {
  size_t size = 0;
  uint8_t* bytes = nullptr;
  archive.mapped = FileBuffer::ReadWritable(path);
  bytes = archive.mapped.mutable_data();
  size = archive.mapped.size();
  std::string encoding;
  pugi::xml_parse_result result = ParseInPlace(path, archive, bytes, size, encoding);
  if (result) return;
  archive.document.reset();
  archive.mapped = FileBuffer();
  std::vector<uint8_t> pristine = ReadWholeFile(path, &size);
  ThrowParseError(path, pristine.data(), size, encoding, result);
}

// ---- Places --------------------------------------------------------------------

std::optional<size_t> ArchivePlaces::OffsetOf(const char* p) const {
  const char* text = archive_.text;
  if (!text || !p || p < text || p > text + archive_.text_size) return std::nullopt;
  return static_cast<size_t>(p - text);
}

std::string ArchivePlaces::Describe(const char* p) const {
  const std::optional<size_t> offset = OffsetOf(p);
  if (!offset) return archive_.path;
  if (!lines_) {
    try {
      if (!archive_.source.empty()) {
        pristine_ = PristineText(archive_.path, archive_.source.data(), archive_.source.size(), archive_.encoding);
      } else {
        size_t size = 0;
        const std::vector<uint8_t> bytes = ReadWholeFile(archive_.path, &size);
        pristine_ = PristineText(archive_.path, bytes.data(), size, archive_.encoding);
      }
    } catch (const IoError&) {
      return archive_.path;  // the file went away meanwhile: its name is all there is
    }
    lines_ = std::make_unique<LineIndex>(pristine_);
  }
  const TextPosition at = lines_->PositionOf(*offset);
  return archive_.path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

std::string ArchivePlaces::Describe(pugi::xml_node element) const {
  const char* name = element.name();
  return Describe(name && name[0] ? name - 1 : nullptr);
}

}  // namespace quarvel
