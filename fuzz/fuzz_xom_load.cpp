// The XOM loader: header, type table, string table and the boundary rules of
// every game dialect, on arbitrary bytes.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "xom/Xom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the game dialect, so every rule variant is reached.
  if (size == 0) return 0;
  const auto game = static_cast<quarvel::Game>(data[0] % (static_cast<int>(quarvel::Game::W3DGC) + 1));
  quarvel::TXom doc;
  quarvel::SilentDiagnostics messages;
  doc.LoadXomBytes(std::vector<uint8_t>(data + 1, data + size), game, messages);
  // Saving reads every container's bytes back: any size that points outside
  // the file would show here.
  (void)doc.SaveToBytes();
  return 0;
}
