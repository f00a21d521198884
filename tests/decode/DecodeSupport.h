// Decoding a hand-built XOM file against a hand-written scheme in process,
// for tests of the XOM-to-XML side.
#pragma once

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "decode/XmlArchive.h"
#include "scheme/Scheme.h"
#include "util/Errors.h"
#include "xom/Xom.h"

namespace quarvel::test {

// Container field bytes, little-endian, written value by value.
class Fields {
 public:
  Fields& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Fields& Var(uint32_t v) {
    do {
      uint8_t b = v & 0x7F;
      v >>= 7;
      bytes_.push_back(static_cast<uint8_t>(v ? b | 0x80 : b));
    } while (v);
    return *this;
  }
  Fields& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
  Fields& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
  Fields& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
  }
  Fields& Raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  operator const std::vector<uint8_t>&() const { return bytes_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The result of one conversion: the archive text (empty after an error), the
// lines printed, and the error line when the run ended with one.
struct Decoded {
  std::string xml;
  std::string printed;
  std::string error;
  int64_t decoded_count = 0;
};

// The conversion's settings without the type list: most tests look at the
// objects alone.
inline DecodeOptions ObjectsOnly() {
  DecodeOptions options;
  options.with_types = false;
  return options;
}

inline Decoded DecodeXom(std::string_view scheme_text, const std::vector<uint8_t>& xom,
                         const DecodeOptions& options = ObjectsOnly(), Game game = Game::WUM) {
  pugi::xml_document scheme_document;
  if (!scheme_document.load_buffer(scheme_text.data(), scheme_text.size()))
    throw std::logic_error("test scheme is not well-formed");
  Scheme scheme(scheme_document.document_element());
  TXom doc;
  Decoded d;
  CollectedDiagnostics messages;
  try {
    doc.LoadXomBytes(xom, game, messages);
    const XmlArchiveText archive = BuildXmlArchive(doc, scheme, options, messages);
    d.xml = archive.Joined();
    d.decoded_count = archive.object_count;
  } catch (const RunError& e) {
    d.error = e.what();
  }
  d.printed = messages.Lines();
  return d;
}

// The archive's object elements as read back by an XML reader.
inline std::vector<pugi::xml_node> Objects(const pugi::xml_document& archive) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node n : archive.child("xomArchive").child("xomObjects").children()) out.push_back(n);
  return out;
}

inline void Parse(pugi::xml_document& doc, const std::string& xml) {
  pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
  ASSERT_TRUE(r) << r.description() << "\n" << xml;
}

}  // namespace quarvel::test
