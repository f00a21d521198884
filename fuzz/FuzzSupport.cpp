#include "FuzzSupport.h"

#include <cstdio>

namespace quarvel::fuzz {

void SilenceStdout() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!std::freopen("/dev/null", "w", stdout)) std::perror("freopen");
}

}  // namespace quarvel::fuzz

#include <cstdlib>

namespace quarvel::fuzz {

const Scheme& FixedScheme() {
  static pugi::xml_document document;
  static const Scheme* scheme = [] {
    const std::string path = std::string(QUARVEL_FUZZ_DIR) + "/../examples/XOMSCHM.dat";
    if (!document.load_file(path.c_str())) {
      std::fprintf(stderr, "cannot load %s\n", path.c_str());
      std::abort();
    }
    return new Scheme(document.document_element());
  }();
  return *scheme;
}

}  // namespace quarvel::fuzz
