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

struct Settings {
  // Every parameter that is neither an option nor an option's value, and
  // every value of "-xom", in the order given.
  std::vector<InputName> inputs;
  // The file converted by one run: the first input (empty when none).
  std::string input_file_name;
  // The value of "-out"; otherwise the input name. The runs derive their own
  // output name when output_option is not set. With several inputs, a folder
  // or a pattern, the value names the output folder.
  std::string output_file_name;
  // "-out -": the archive of the one XOM input goes to standard output and
  // every message to standard error (set by start-up).
  bool output_to_stdout = false;
  // "-out" was followed by a value (output_option alone says only that the
  // switch is there).
  bool output_value_given = false;
  std::string scheme_file_name = kDefaultSchemeFileName;
  // The scheme root's "Xgame" attribute ("" when absent).
  std::string game_name;

  // Switches: present on the command line with "-" or "/", any letter case.
  bool guid_export = false;            // "g": list the type table instead of converting
  bool show_help = false;              // "h"
  bool log_reading = false;            // "l": per-container log lines
  bool game_format = false;            // "cl": no xomTypes in the archive, no Xid
  bool export_xid = false;             // "id": each object's "Xid" attribute
  bool scheme_option = false;          // "schm"
  bool output_option = false;          // "out"
  bool force_xom = false;              // "xom": the input is a XOM file whatever its extension
  bool full_precision_floats = false;  // "xfloat"
  bool verify = false;                 // "verify": a XOM input's outputs are converted back and compared
  // "-j <n>": workers converting the files of a batch at once; 0 means one
  // per processor core.
  unsigned workers = 0;
  // The text after "-j" when it is no whole number from 1 up (reported by the run).
  std::string bad_workers;
  // Set for the runs of a batch whose workers take every processor core:
  // such a run starts no thread of its own, which would only take turns
  // with the other workers and wait for them (the archive's check runs in
  // line).
  bool cores_taken = false;

  TXImg image_settings;
  // "-ximg-dir" was followed by a value: one image folder for every file.
  bool image_dir_given = false;
  // The game dialect; set from game_name once the scheme is loaded.
  Game dialect = Game::WUM;
};

}  // namespace quarvel
