// Stand-ins for the two conversion runs until they are built: each ends the
// run with its own error line and writes nothing.
#include "frontend/Runs.h"
#include "util/Errors.h"

namespace quarvel {

void RunXomToXml(const Settings&, const Scheme&) { throw RunError("Error: conversion to XML is not built yet"); }

void RunXmlToXom(const Settings&, const Scheme&) { throw RunError("Error: conversion to XOM is not built yet"); }

}  // namespace quarvel
