// The command line: switches, option values and the input walk, turned into
// Settings by pure functions so that command lines can be checked without
// running anything.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/Settings.h"

namespace quarvel {

// Settings from the parameters (argv[1..]): the switches, the input file, the
// option values and the image settings. game_name and dialect keep their
// defaults; they come from the scheme later.
//
// A switch is present when some parameter is "-" or "/" followed by its name
// in any letter case. A value is taken only after the exact lower-case
// hyphen form ("-out"), and never after the last parameter; it is taken
// unchanged, even when it begins with "-", and the first one wins (every
// "-xom" value is an input). Every other parameter that is no option is an
// input, in the order given; "/" followed by anything but an option's name is
// a file name, as on POSIX systems.
Settings ParseCommandLine(const std::vector<std::string>& params);


// Which run a start-up ends in.
enum class RunKind { None, XomToXml, GuidExport, XmlToXom };

// For the first input: "-xom" or a ".xom" extension (any case) makes a XOM input: the GUID export
// with "-g", XOM to XML otherwise. A ".xml" extension (any case) gives XML to
// XOM. Anything else: nothing is run.
RunKind ChooseRun(const Settings& settings);

// The 28 lines of the help text.
std::span<const std::string_view> HelpLines();

}  // namespace quarvel
