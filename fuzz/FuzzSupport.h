// Shared pieces of the fuzz targets.
#pragma once

#include <cstdio>
#include <string>

namespace quarvel::fuzz {

// Silences standard output (the program's messages) for the whole run, so
// the fuzzer's own report stays readable and fast.
void SilenceStdout();

}  // namespace quarvel::fuzz

#include <pugixml.hpp>

#include "scheme/Scheme.h"

namespace quarvel::fuzz {

// The fixed scheme of the conversion targets (the shipped example scheme,
// which covers every value type and collection kind), loaded once.
const Scheme& FixedScheme();

}  // namespace quarvel::fuzz
