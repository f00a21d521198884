// Reading an XML archive into a pugixml document.
//
// The archive's text encoding comes from its byte-order mark or, without
// one, from the encoding named in its XML declaration (UTF-8 when it names
// none). Anything that is not UTF-8 is converted to UTF-8 before parsing, so
// the document holds UTF-8 and the line and column of a parse error count in
// the text the user sees.
//
// Parsing keeps the values as written: references are resolved and line ends
// normalised to LF, text that is white space only is dropped, any other text
// stays whole (not trimmed), and attribute values are not whitespace-
// normalised.
#pragma once

#include <pugixml.hpp>

#include "encode/TreeArena.h"
#include "util/FileBuffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/TextPosition.h"

namespace quarvel {

// The pugixml flags an archive is parsed with: references, line-end
// normalisation, CDATA; no whitespace conversion or normalisation of
// attribute values; whitespace-only text dropped. Text that is an element's
// first child is kept in the element itself (saves a node per value element;
// xml_text reads it either way).
constexpr unsigned kArchiveParseFlags =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_embed_pcdata;

// A parsed archive. The document points into the text it was parsed from:
// the file's bytes, or `buffer` (a copy, or the conversion to UTF-8), and its
// tree lies in `arena`, so they live together (and go after the document).
struct Archive {
  FileBuffer mapped;  // the file, when it is parsed in place
  std::vector<uint8_t> buffer;
  TreeArena arena;
  pugi::xml_document document;

  // What places in messages are made from: the file's name and encoding,
  // the UTF-8 text the document was parsed from (rewritten in place by the
  // parser: names and values keep their starting offsets, the bytes between
  // do not stay as they were), and, for an archive parsed from bytes in
  // memory, those bytes (the caller keeps them while places are asked for).
  std::string path;
  std::string encoding;
  const char* text = nullptr;
  size_t text_size = 0;
  std::span<const uint8_t> source;
};

// Places in an archive for messages. A name or value of the document is a
// pointer into the parsed text, so its byte offset costs nothing to keep;
// it becomes "<file>:<line>:<column>" only when a message is made. Lines
// are counted in the file's own text, read again (and converted to UTF-8)
// the first time a place is asked for, since the parsed text is rewritten.
class ArchivePlaces {
 public:
  explicit ArchivePlaces(const Archive& archive) : archive_(archive) {}

  // The offset in the text of a pointer to a name or value of the
  // document; nothing for any other pointer.
  std::optional<size_t> OffsetOf(const char* p) const;
  // "<file>:<line>:<column>" of the text at `p` (the file name alone when
  // `p` is no name or value of the document).
  std::string Describe(const char* p) const;
  // The place of an element: its "<".
  std::string Describe(pugi::xml_node element) const;

 private:
  const Archive& archive_;
  mutable std::string pristine_;  // the file's text as UTF-8
  mutable std::unique_ptr<LineIndex> lines_;
};

// The encoding an archive's bytes declare: "UTF-8", "UTF-16LE", "UTF-16BE",
// "UTF-32LE", "UTF-32BE" from a byte-order mark or the shape of the first
// characters, otherwise the name in the declaration's encoding attribute,
// otherwise "UTF-8". `bom_size` receives the length of the byte-order mark.
std::string DetectArchiveEncoding(const uint8_t* bytes, size_t size, size_t& bom_size);

// The text of an archive's bytes (the whole file) as UTF-8, without its
// byte-order mark: the text that is checked and parsed, whose offsets places
// count in. IoError for an encoding that cannot be converted.
std::string ArchiveTextAsUtf8(const std::string& path, const uint8_t* bytes, size_t size);

// Parses a copy of `bytes` (the whole file) into `archive`. `path` names the
// file in messages. Throws IoError "<path>:<line>:<column>: ..." for text that is not
// well-formed XML, and IoError for an encoding that cannot be converted.
void ParseArchive(const std::string& path, const uint8_t* bytes, size_t size, Archive& archive);

// Maps and parses the named file in place, without a copy (IoError when it
// cannot be read).
void LoadArchiveFile(const std::string& path, Archive& archive);

}  // namespace quarvel
