// The XOM loader: header, type table, string table and the boundary rules of
// every game dialect, on arbitrary bytes. Each input is loaded and saved
// twice, and both must give the same bytes and the same messages.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "xom/Xom.h"

namespace {

quarvel::fuzz::Conversion LoadAndSave(const uint8_t* data, size_t size) {
  const auto game = static_cast<quarvel::Game>(data[0] % (static_cast<int>(quarvel::Game::W3DGC) + 1));
  quarvel::TXom doc;
  quarvel::CollectedDiagnostics messages;
  doc.LoadXomBytes(std::vector<uint8_t>(data + 1, data + size), game, messages);
  // Saving reads every container's bytes back: any size that points outside
  // the file would show here.
  const quarvel::ByteBuffer saved = doc.SaveToBytes();
  return {std::string(saved.begin(), saved.end()), quarvel::fuzz::MessagesText(messages)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the game dialect, so every rule variant is reached.
  if (size == 0) return 0;
  quarvel::fuzz::RequireSameTwice([&] { return LoadAndSave(data, size); });
  return 0;
}
