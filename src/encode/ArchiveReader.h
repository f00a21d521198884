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
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// A parsed archive. The document points into the text it was parsed from:
// the file's bytes, or `buffer` (a copy, or the conversion to UTF-8), and its
// tree lies in `arena`, so they live together (and go after the document).
struct Archive {
  FileBuffer mapped;  // the file, when it is parsed in place
  std::vector<uint8_t> buffer;
  TreeArena arena;
  pugi::xml_document document;
};

// The encoding an archive's bytes declare: "UTF-8", "UTF-16LE", "UTF-16BE",
// "UTF-32LE", "UTF-32BE" from a byte-order mark or the shape of the first
// characters, otherwise the name in the declaration's encoding attribute,
// otherwise "UTF-8". `bom_size` receives the length of the byte-order mark.
std::string DetectArchiveEncoding(const uint8_t* bytes, size_t size, size_t& bom_size);

// Parses a copy of `bytes` (the whole file) into `archive`. `path` names the
// file in messages. Throws IoError "<path>:<line>:<column>: ..." for text that is not
// well-formed XML, and IoError for an encoding that cannot be converted.
void ParseArchive(const std::string& path, const uint8_t* bytes, size_t size, Archive& archive);

// Maps and parses the named file in place, without a copy (IoError when it
// cannot be read).
void LoadArchiveFile(const std::string& path, Archive& archive);

}  // namespace quarvel
