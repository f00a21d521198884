// Edits that users make to an archive by hand, for the round-trip property
// tests: the generated archive with attributes and elements left out, texts
// emptied and values written that their type cannot read.
//
// An edited archive is still well-formed XML, but need not fit its scheme:
// a reference may name an object that is gone, a count may not match its
// list, a value may not convert. Converting it may end with an error; what
// must hold is that it does so alike every time, with the promised exit
// code and no output, or completes with its output whole.
#pragma once

#include <cstddef>
#include <string>

#include "support/Rng.h"

namespace quarvel::test {

struct EditedArchive {
  std::string text;   // UTF-8
  std::string edits;  // one line on what was changed, for a failure report
  size_t count = 0;
};

// `archive` (the generator's text, in any of its encodings) with one to three
// edits at random places inside its xomObjects element.
EditedArchive EditArchive(Rng& rng, const std::string& archive);

}  // namespace quarvel::test
