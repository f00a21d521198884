// The settings of one run, taken from the command line and the scheme's
// "Xgame" attribute. They are written once during start-up and only read
// afterwards; the runs receive them as a const reference.
#pragma once

#include <string>

#include "image/ImageSettings.h"
#include "xom/Game.h"

namespace quarvel {

inline constexpr const char* kDefaultSchemeFileName = "XOMSCHM.dat";

struct Settings {
  // The file converted: the first parameter that does not begin with "-",
  // replaced by the value of "-xom".
  std::string InputFileName;
  // The value of "-out"; otherwise the input name as picked from the
  // parameters (before "-xom" is applied). The runs derive their own output
  // name when OutputOption is not set.
  std::string OutputFileName;
  std::string SchemeFileName = kDefaultSchemeFileName;
  // The scheme root's "Xgame" attribute ("" when absent).
  std::string GameName;

  // Switches: present on the command line with "-" or "/", any letter case.
  bool GuidExport = false;           // "g": list the type table instead of converting
  bool ShowHelp = false;             // "h"
  bool LogReading = false;           // "l": per-container log lines
  bool GameFormat = false;           // "cl": no xomTypes in the archive, no Xid
  bool ExportXid = false;            // "id": each object's "Xid" attribute
  bool SchemeOption = false;         // "schm"
  bool OutputOption = false;         // "out"
  bool ForceXom = false;             // "xom": the input is a XOM file whatever its extension
  bool FullPrecisionFloats = false;  // "xfloat"
  bool Verify = false;               // "verify": a XOM input's outputs are converted back and compared

  TXImg ImageSettings;
  // The game dialect; set from GameName once the scheme is loaded.
  Game Dialect = Game::WUM;
};

}  // namespace quarvel
