// XOM to XML: the loader and the object decoder with the fixed scheme, on
// arbitrary bytes. The first byte picks the game dialect and the switches.
// Each input is converted twice, and both conversions must give the same
// archive and the same messages.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "decode/XmlArchive.h"
#include "util/Errors.h"
#include "xom/Xom.h"

using namespace quarvel;

namespace {

fuzz::Conversion Convert(const uint8_t* data, size_t size) {
  const uint8_t flags = data[0];
  // Bits 0-1: no game, WUM or WR (the games whose rules differ most).
  constexpr Game kGames[] = {Game::None, Game::WUM, Game::WR, Game::WUM};
  DecodeOptions options;
  options.export_xid = flags & 4;
  options.full_precision_floats = flags & 8;
  options.with_types = (flags & 16) == 0;
  TXom doc;
  CollectedDiagnostics messages;
  doc.LoadXomBytes(std::vector<uint8_t>(data + 1, data + size), kGames[flags & 3], messages);
  fuzz::Conversion result;
  try {
    const XmlArchiveText archive = BuildXmlArchive(doc, fuzz::FixedScheme(), options, messages);
    result.bytes = archive.Joined();
  } catch (const RunError& e) {
    result.messages = std::string(e.what()) + e.WhereLine() + "\n";
  }
  result.messages = fuzz::MessagesText(messages) + result.messages;
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::RequireSameTwice([&] { return Convert(data, size); });
  return 0;
}
