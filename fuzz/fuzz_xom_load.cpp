// The XOM loader: header, type table, string table and the boundary rules of
// every game dialect, on arbitrary bytes.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "xom/Xom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarvel::fuzz::SilenceStdout();
  // The first byte picks the game dialect, so every rule variant is reached.
  if (size == 0) return 0;
  const uint8_t game = data[0];
  quarvel::TXom doc;
  doc.Game = {};
  doc.Game.WUM = game & 1;
  doc.Game.W4 = game & 2;
  doc.Game.WB = game & 4;
  doc.Game.WR = game & 8;
  doc.LoadXomBytes(std::vector<uint8_t>(data + 1, data + size));
  // Saving reads every container's bytes back: any size that points outside
  // the file would show here.
  (void)doc.SaveToBytes();
  return 0;
}
