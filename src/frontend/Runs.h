// The three runs that start-up dispatches to. Each receives the settings
// read-only and reports its messages to `diagnostics`; the conversions also
// borrow the scheme, which start-up keeps loaded until they return.
//
// A run reports an error that ends it without output by throwing RunError
// with its "Error: ..." line; anything else it throws is an unhandled error.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "frontend/OutputName.h"
#include "frontend/Settings.h"
#include "scheme/Scheme.h"
#include "util/Diagnostics.h"

namespace quarvel {

// What a completed conversion tells a batch besides its lines.
struct RunFacts {
  // What holds the first difference "-verify" found (VerifyOutcome::group).
  std::string verify_group;
  // Textures that stayed Base64 text although pictures were asked for, by format.
  std::map<int64_t, uint64_t> stayed_base64;
};

// "3 textures stayed Base64 text: 2 of kImageFormat_P8, 1 of
// kImageFormat_NgcCMPR", for textures counted by format; `where` (" in 4
// files") goes before the colon.
std::string StayedBase64Line(const std::map<int64_t, uint64_t>& by_format, const std::string& where = "");

// XOM file -> XML archive. Returns the exit code of the completed run:
// kExitDiffers when "-verify" found that the outputs do not convert back to
// the input, kExitOk otherwise. `facts`, when given, receives the run's facts.
int RunXomToXml(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics,
                RunFacts* facts = nullptr);
// XML archive -> XOM file.
void RunXmlToXom(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics);
// The type table of a XOM file as a GUID list; the scheme is not consulted.
void RunGuidExport(const Settings& settings, Diagnostics& diagnostics);

}  // namespace quarvel
