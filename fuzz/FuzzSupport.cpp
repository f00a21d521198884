#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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
