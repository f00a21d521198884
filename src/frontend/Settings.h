// The settings of one run, taken from the command line and the scheme's
// "Xgame" attribute. They are written once during start-up and only read
// afterwards; the runs receive them as a const reference.
#pragma once

#include <string>
#include <vector>

#include "image/ImageSettings.h"
#include "xom/Game.h"

namespace quarvel {

inline constexpr const char* kDefaultSchemeFileName = "XOMSCHM.dat";

// One input named on the command line: a file, a folder or a wildcard
// pattern. `as_xom` for the value of "-xom" (and for inputs given beside a
// "-xom" switch whose value was not taken): read as a XOM file whatever its
// extension.
struct InputName {
  std::string path;
  bool as_xom = false;
};

// NOLINTBEGIN(readability-identifier-naming): a record of the model, CamelCase members
struct Settings {
  // Every parameter that is neither an option nor an option's value, and
  // every value of "-xom", in the order given.
  std::vector<InputName> Inputs;
  // The file converted by one run: the first input (empty when none).
  std::string InputFileName;
  // The value of "-out"; otherwise the input name. The runs derive their own
  // output name when OutputOption is not set. With several inputs, a folder
  // or a pattern, the value names the output folder.
  std::string OutputFileName;
  // "-out -": the archive of the one XOM input goes to standard output and
  // every message to standard error (set by start-up).
  bool OutputToStdout = false;
  // "-out" was followed by a value (OutputOption alone says only that the
  // switch is there).
  bool OutputValueGiven = false;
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
  // "-j <n>": workers converting the files of a batch at once; 0 means one
  // per processor core.
  unsigned Workers = 0;
  // The text after "-j" when it is no whole number from 1 up (reported by the run).
  std::string BadWorkers;

  TXImg ImageSettings;
  // "-ximg-dir" was followed by a value: one image folder for every file.
  bool ImageDirGiven = false;
  // The game dialect; set from GameName once the scheme is loaded.
  Game Dialect = Game::WUM;
};
// NOLINTEND(readability-identifier-naming)

}  // namespace quarvel
