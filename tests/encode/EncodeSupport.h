// Encoding a hand-written archive against a hand-written scheme in process,
// for tests of the XML-to-XOM side.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "encode/ArchiveReader.h"
#include "util/Errors.h"
#include "encode/Assembly.h"
#include "scheme/Scheme.h"
#include "xom/Xom.h"

namespace quarvel::test {

// Everything one encoding needs kept alive: the scheme, the archive, the document.
struct Encoded {
  pugi::xml_document scheme_document;
  std::unique_ptr<Scheme> scheme;
  Archive archive;
  std::unique_ptr<ArchivePlaces> places;
  TXom doc;
  CollectedDiagnostics messages;

  // Container k's bytes (after the "CTNR" prefix, container header included).
  std::vector<uint8_t> Data(uint32_t k) const {
    const TContainer& c = doc.Containers().at(k);
    if (c.Data == nullptr) return {};
    return std::vector<uint8_t>(c.Data, c.Data + c.Size);
  }
  // The ids (Name) of containers 1..N in file order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (size_t k = 1; k < doc.Containers().size(); ++k) names.push_back(doc.Containers()[k].Name);
    return names;
  }
  std::vector<std::string> Strings() const {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < doc.Handle.Strings.Count(); ++i) out.emplace_back(doc.Handle.Strings.Get(i));
    return out;
  }
};

// An archive of the given xomTypes children (none: no xomTypes element) and
// object elements.
inline std::string ArchiveText(std::string_view objects, std::string_view types = {}, bool with_types = false) {
  std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xomArchive>\n";
  if (with_types) text += "<xomTypes>" + std::string(types) + "</xomTypes>\n";
  text += "<xomObjects>\n" + std::string(objects) + "\n</xomObjects>\n</xomArchive>\n";
  return text;
}

// Runs BuildFromXml on the archive as file `path` (for places; it is not
// read); its RunError (or any other error) passes through. The warnings are
// kept in `messages`.
inline std::unique_ptr<Encoded> Encode(std::string_view scheme_text, const std::string& archive_text,
                                       const std::string& path = "test.xml") {
  auto e = std::make_unique<Encoded>();
  if (!e->scheme_document.load_buffer(scheme_text.data(), scheme_text.size()))
    throw std::logic_error("test scheme is not well-formed");
  e->scheme = std::make_unique<Scheme>(e->scheme_document.document_element());
  ParseArchive(path, reinterpret_cast<const uint8_t*>(archive_text.data()), archive_text.size(), e->archive);
  e->places = std::make_unique<ArchivePlaces>(e->archive);
  if (!e->archive.Outline().objects) throw RunError(ErrorKind::ObjectsNotFound, {path});
  EncodeOptions options;
  options.places = e->places.get();
  BuildFromXml(e->doc, e->archive, *e->scheme, options, e->messages);
  return e;
}

// The error line BuildFromXml ends with, or "" when it completes.
inline std::string EncodeError(std::string_view scheme_text, const std::string& archive_text) {
  try {
    Encode(scheme_text, archive_text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::string();
}

}  // namespace quarvel::test
