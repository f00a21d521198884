// XML to XOM: the archive reader and the encoder with the fixed scheme, on
// arbitrary text, with the places of its warnings and errors. A document
// that encodes must save and load again.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "encode/ArchiveReader.h"
#include "encode/Assembly.h"
#include "util/Errors.h"
#include "xom/Xom.h"

using namespace quarvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto archive = std::make_unique<Archive>();
  try {
    ParseArchive("fuzz.xml", data, size, *archive);
  } catch (const IoError&) {
    return 0;
  }
  // A well-formed archive is always outlined in full.
  if (!archive->Outline().complete) __builtin_trap();
  if (!archive->Outline().objects) return 0;
  TXom doc;
  SilentDiagnostics messages;
  try {
    // With places, so the warnings' line and column counting runs too.
    const ArchivePlaces places(*archive);
    EncodeOptions options;
    options.Places = &places;
    BuildFromXml(doc, *archive, fuzz::FixedScheme(), options, messages);
  } catch (const RunError&) {
    return 0;
  } catch (const IoError&) {
    return 0;  // a picture file named by the archive that cannot be read
  }
  TXom back;
  back.LoadXomBytes(doc.SaveToBytes(), Game::WUM, messages);
  return 0;
}
