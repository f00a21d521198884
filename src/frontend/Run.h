// Start-up and dispatch: from the parameters to the end of one run.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "frontend/Runs.h"

namespace quarvel {

// Runs the program for the parameters argv[1..] and returns the exit code:
// 0 when the run completed (also after "-h" alone and after reports that
// leave an output), 2 when the program reported an error of its own on
// standard output and wrote nothing, 1 when an error no rule handles was
// reported on standard error.
int RunProgram(const std::vector<std::string>& params);

class Diagnostics;
class Scheme;
struct Settings;

// Checks that the scheme file exists ("Scheme file not found" otherwise),
// loads it into `document`, takes the game from its "Xgame" attribute into
// `settings` and prints the Xgame line. Returns the scheme's root.
pugi::xml_node StartScheme(Settings& settings, pugi::xml_document& document, Diagnostics& console);

// The run the settings choose for their one input, with its exit code.
// Throws RunError for an input that is neither XOM nor XML.
int RunOne(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics, RunFacts* facts = nullptr);

// The exit code of a run that ended by throwing `failure`: a RunError is
// reported to `diagnostics` as the program shows it (kExitReported); any
// other exception is an error no rule handles (kExitUnhandled), whose line
// is put into `unhandled` for standard error.
int ExitCodeOfFailure(const std::exception_ptr& failure, Diagnostics& diagnostics, std::string& unhandled);

// Loads the scheme file into `doc`. A file that is not well-formed XML throws
// IoError naming the file, line and column of the fault.
void LoadSchemeDocument(const std::string& path, pugi::xml_document& doc);

}  // namespace quarvel
