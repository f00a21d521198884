// XML to XOM: the archive reader and the encoder with the fixed scheme, on
// arbitrary text, with the places of its warnings and errors. A document
// that encodes must save and load again. Each input is converted twice, and
// both conversions must give the same XOM bytes and the same messages.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "encode/ArchiveReader.h"
#include "encode/Assembly.h"
#include "util/Errors.h"
#include "xom/Xom.h"

using namespace quarvel;

namespace {

fuzz::Conversion Convert(const uint8_t* data, size_t size) {
  fuzz::Conversion result;
  auto archive = std::make_unique<Archive>();
  try {
    ParseArchive("fuzz.xml", data, size, *archive);
  } catch (const IoError& e) {
    result.messages = e.what();
    return result;
  }
  // A well-formed archive is always outlined in full.
  if (!archive->Outline().complete) __builtin_trap();
  if (!archive->Outline().objects) return result;
  TXom doc;
  CollectedDiagnostics messages;
  try {
    // With places, so the warnings' line and column counting runs too.
    const ArchivePlaces places(*archive);
    EncodeOptions options;
    options.places = &places;
    BuildFromXml(doc, *archive, fuzz::FixedScheme(), options, messages);
  } catch (const RunError& e) {
    result.messages = fuzz::MessagesText(messages) + e.what() + e.WhereLine();
    return result;
  } catch (const IoError& e) {
    // A picture file named by the archive that cannot be read.
    result.messages = fuzz::MessagesText(messages) + e.what();
    return result;
  }
  const ByteBuffer bytes = doc.SaveToBytes();
  TXom back;
  back.LoadXomBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), Game::WUM, messages);
  result.bytes.assign(bytes.begin(), bytes.end());
  result.messages = fuzz::MessagesText(messages);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RequireSameTwice([&] { return Convert(data, size); });
  return 0;
}
