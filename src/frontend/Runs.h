// The three runs that start-up dispatches to. Each receives the settings
// read-only and reports its messages to `diagnostics`; the conversions also
// borrow the scheme, which start-up keeps loaded until they return.
//
// A run reports an error that ends it without output by throwing RunError
// with its "Error: ..." line; anything else it throws is an unhandled error.
#pragma once

#include "frontend/OutputName.h"
#include "frontend/Settings.h"
#include "scheme/Scheme.h"
#include "util/Diagnostics.h"

namespace quarvel {

// XOM file -> XML archive. Returns the exit code of the completed run:
// kExitDiffers when "-verify" found that the outputs do not convert back to
// the input, kExitOk otherwise; `verify_group`, when given, then receives
// what holds the first difference (VerifyOutcome::group).
int RunXomToXml(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics,
                std::string* verify_group = nullptr);
// XML archive -> XOM file.
void RunXmlToXom(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics);
// The type table of a XOM file as a GUID list; the scheme is not consulted.
void RunGuidExport(const Settings& settings, Diagnostics& diagnostics);

}  // namespace quarvel
