// The text of an XML file (an archive or a scheme) as UTF-8.
//
// The encoding comes from the file's byte-order mark or, without one, from
// the shape of its first characters or the encoding named in its XML
// declaration (UTF-8 when it names none). Anything that is not UTF-8 is
// converted to UTF-8 before it is read, so every reader sees UTF-8 and the
// line and column of a place count in the text the user sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

class IoError;

// The encoding the bytes declare: "UTF-8", "UTF-16LE", "UTF-16BE",
// "UTF-32LE", "UTF-32BE" from a byte-order mark or the shape of the first
// characters, otherwise the name in the declaration's encoding attribute,
// otherwise "UTF-8". `bom_size` receives the length of the byte-order mark.
std::string DetectXmlEncoding(const uint8_t* bytes, size_t size, size_t& bom_size);

// Converts `size` bytes of text in `encoding` (after any byte-order mark)
// to UTF-8 into `out`. IoError for an encoding that cannot be converted,
// bytes that are not valid in it, or 8-bit text whose declaration names a
// 16- or 32-bit encoding.
void ConvertXmlText(const std::string& path, const std::string& encoding, const uint8_t* in, size_t size,
                    std::vector<char>& out);

// True for the names of UTF-8 and of its subset ASCII, in any case.
bool IsUtf8Encoding(std::string_view name);

// The file's text (all its bytes) as UTF-8, without its byte-order mark,
// in `encoding` as DetectXmlEncoding found it, or found now. IoError for an
// encoding that cannot be converted or bytes that are not valid in it.
std::string XmlTextAsUtf8(const std::string& path, const uint8_t* bytes, size_t size, const std::string& encoding);
std::string XmlTextAsUtf8(const std::string& path, const uint8_t* bytes, size_t size);

// The error for bytes of `in` (text in `encoding`) that are not valid from
// byte `at` on: "<path>:<line>:<column>: ...", the place counted in the
// valid text before them.
IoError InvalidTextBytes(const std::string& path, const std::string& encoding, const uint8_t* in, size_t at);

}  // namespace quarvel
