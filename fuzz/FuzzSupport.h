// Shared pieces of the fuzz targets. Nothing the library does prints, so the
// targets hand it a SilentDiagnostics, or a CollectedDiagnostics where the
// messages are part of what a conversion gives.
#pragma once

#include <pugixml.hpp>

#include <functional>
#include <string>

#include "scheme/Scheme.h"
#include "util/Diagnostics.h"

namespace quarvel::fuzz {

// The fixed scheme of the conversion targets (the shipped example scheme,
// which covers every value type and collection kind), loaded once.
const Scheme& FixedScheme();

// What one conversion of an input gave: the bytes it wrote and the messages
// it reported (with their places), and the error that ended it, if any.
struct Conversion {
  std::string bytes;
  std::string messages;
};

// The messages as text, one line each, with the place each points at.
std::string MessagesText(const CollectedDiagnostics& diagnostics);

// Converts the input twice and aborts, printing both results, when the two
// differ: the same input gives the same bytes and the same messages on every
// run. Before each conversion the stack below this call is filled with a
// different byte, so that a value read before it was written (on the stack,
// where such faults hide most easily) comes out different in the two runs.
void RequireSameTwice(const std::function<Conversion()>& convert);

}  // namespace quarvel::fuzz
