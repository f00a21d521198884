// Shared pieces of the fuzz targets.
#pragma once

#include <cstdio>
#include <string>

namespace quarvel::fuzz {

// Silences standard output (the program's messages) for the whole run, so
// the fuzzer's own report stays readable and fast.
void SilenceStdout();

}  // namespace quarvel::fuzz
