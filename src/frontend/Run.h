// Start-up and dispatch: from the parameters to the end of one run.
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

namespace quarvel {

// Runs the program for the parameters argv[1..] and returns the exit code:
// 0 when the run completed (also after "-h" alone and after reports that
// leave an output), 2 when the program reported an error of its own on
// standard output and wrote nothing, 1 when an error no rule handles was
// reported on standard error.
int RunProgram(const std::vector<std::string>& params);

// Loads the scheme file into `doc`. A file that is not well-formed XML throws
// IoError naming the file, line and column of the fault.
void LoadSchemeDocument(const std::string& path, pugi::xml_document& doc);

}  // namespace quarvel
