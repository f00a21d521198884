// XOM to XML: the loader and the object decoder with the fixed scheme, on
// arbitrary bytes. The first byte picks the game dialect and the switches.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "decode/XmlArchive.h"
#include "util/Errors.h"
#include "xom/Xom.h"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceStdout();
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  TXom doc;
  doc.Game = {};
  doc.Game.WUM = flags & 1;
  doc.Game.WR = flags & 2;
  doc.ExportXid = flags & 4;
  doc.FullPrecisionFloats = flags & 8;
  doc.LoadXomBytes(std::vector<uint8_t>(data + 1, data + size));
  try {
    (void)BuildXmlArchive(doc, fuzz::FixedScheme(), (flags & 16) == 0);
  } catch (const RunError&) {
  }
  return 0;
}
