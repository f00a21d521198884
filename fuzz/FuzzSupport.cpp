/*
 * Loads the one scheme that the conversion targets share and checks that a conversion is
 * repeatable. RequireSameTwice runs the callable twice through ConvertOnStackOf, which first has
 * FillStack overwrite the stack region that the callable's frames will then occupy. The results
 * are compared bytes first, then messages, and a mismatch is printed to stderr before the process
 * aborts.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "util/Errors.h"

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

std::string MessagesText(const CollectedDiagnostics& diagnostics) {
  std::string text;
  for (const Message& m : diagnostics.messages) {
    text += std::to_string(static_cast<int>(m.kind)) + " " + m.text;
    if (m.place) text += " @ " + PlaceText(*m.place);
    text += '\n';
  }
  return text;
}

namespace {

// Fills 64 KiB of the stack below the caller with `fill` and returns; the
// conversion called next lays its frames over these bytes.
__attribute__((noinline)) void FillStack(unsigned char fill) {
  // Being volatile keeps these stores, which nothing reads back, from being optimised away.
  volatile unsigned char area[64 * 1024];
  for (size_t i = 0; i < sizeof area; ++i) area[i] = fill;
}

// Kept out of line so that FillStack and convert are both called from this frame and start at
// about the same depth.
__attribute__((noinline)) Conversion ConvertOnStackOf(unsigned char fill, const std::function<Conversion()>& convert) {
  FillStack(fill);
  return convert();
}

// Up to 64 bytes of `a` from `at` on, in hex.
std::string Around(std::string_view a, size_t at) {
  std::string out;
  for (size_t i = at; i < a.size() && i < at + 64; ++i) {
    char hex[4];
    // Without the cast, 0xA5 in a signed char would be sign-extended to FFFFFFA5 and cut short by
    // the buffer.
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(a[i]));
    out += hex;
  }
  return out;
}

[[noreturn]] void DifferentBytes(std::string_view first, std::string_view second) {
  // Ends at the shorter length when one output is a prefix of the other: "abc" and "abcd" give 3,
  // with an empty first dump.
  size_t at = 0;
  while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
  std::fprintf(stderr,
               "\n=== The same input converted twice gave different output bytes (%zu and %zu bytes; first "
               "difference at byte %zu)\nfirst:  %s\nsecond: %s\n",
               first.size(), second.size(), at, Around(first, at).c_str(), Around(second, at).c_str());
  std::abort();
}

}  // namespace

void RequireSameTwice(const std::function<Conversion()>& convert) {
  const Conversion first = ConvertOnStackOf(0x00, convert);
  const Conversion second = ConvertOnStackOf(0xA5, convert);
  if (first.bytes != second.bytes) DifferentBytes(first.bytes, second.bytes);
  if (first.messages != second.messages) {
    std::fprintf(stderr, "\n=== The same input converted twice gave different messages\nfirst:\n%ssecond:\n%s",
                 first.messages.c_str(), second.messages.c_str());
    std::abort();
  }
}

}  // namespace quarvel::fuzz
