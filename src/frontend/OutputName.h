// Choosing a run's output name, and the rule that an output never replaces
// its own input.
#pragma once

#include <string>
#include <string_view>

#include "frontend/Settings.h"

namespace quarvel {

// The output name of a run: the "-out" name when that option is given,
// otherwise the input name with its extension replaced by `extension`
// (appended when the input name has none).
std::string OutputNameFor(const Settings& settings, std::string_view extension);

// Returns `candidate` unchanged, or throws RunError when it names the input
// file (the same path, or another name for the same file), so that no run can
// overwrite what it reads. This happens with "-out" equal to the input, with
// "-out" given in a form whose value is not taken, or with "-xom" on a file
// whose derived name is its own. Pass the name that will really be written
// (for example after ".xom" is appended) and call this before creating any
// directory or file.
std::string CheckedOutputName(const Settings& settings, std::string candidate);

}  // namespace quarvel
