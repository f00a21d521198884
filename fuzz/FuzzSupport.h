// Shared pieces of the fuzz targets. Nothing the library does prints, so the
// targets only hand it a SilentDiagnostics.
#pragma once

#include <pugixml.hpp>

#include "scheme/Scheme.h"

namespace quarvel::fuzz {

// The fixed scheme of the conversion targets (the shipped example scheme,
// which covers every value type and collection kind), loaded once.
const Scheme& FixedScheme();

}  // namespace quarvel::fuzz
