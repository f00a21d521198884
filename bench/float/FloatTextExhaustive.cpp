// Every one of the 2^32 float bit patterns through the float text writer and
// reader, against the reference made from std::to_chars and strtof
// (tests/support/FloatTextReference.h):
//   - the archive's 7-digit text and the full-precision ("-xfloat") text
//     equal the reference texts;
//   - reading either text back with ParseFloatValue gives what strtof gives
//     (the full-precision text: the same bits, NaN aside).
// The test suite checks a few million patterns; this checks them all, once,
// which takes a while on one core. It prints one line per 2^28 patterns and
// a summary with the first differences; exit status 1 when any differs.
//
// usage: quarvel_float_exhaustive [FIRST LAST]   (hexadecimal bit patterns,
// both included; all of them by default)
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scheme/ValueCodec.h"
#include "support/FloatTextReference.h"

namespace {

using quarvel::testing::ReferenceFloatText;
using quarvel::testing::ReferenceFullPrecisionText;

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// A pattern whose texts or readings differ, and how.
struct Difference {
  uint32_t bits;
  std::string what;
};

// Empty when the pattern passes, otherwise what differs.
std::string Check(uint32_t bits) {
  const float x = std::bit_cast<float>(bits);
  const bool nan = x != x;
  char text[quarvel::kFloatTextRoom];
  const std::string seven(text, quarvel::WriteFloatText(text, x, false));
  const std::string full(text, quarvel::WriteFloatText(text, x, true));
  const std::string reference_seven = ReferenceFloatText(x, 7);
  if (seven != reference_seven) return "7 digits: " + seven + " vs reference " + reference_seven;
  const std::string reference_full = ReferenceFullPrecisionText(x);
  if (full != reference_full) return "full precision: " + full + " vs reference " + reference_full;
  if (nan) return {};
  const uint32_t read_seven = Bits(quarvel::ParseFloatValue(seven));
  if (read_seven != Bits(std::strtof(seven.c_str(), nullptr))) return "reading " + seven + " differs from strtof";
  if (Bits(quarvel::ParseFloatValue(full)) != bits) return "reading " + full + " does not give the bits back";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t first = 0, last = 0xFFFFFFFF;
  if (argc == 3) {
    first = std::strtoull(argv[1], nullptr, 16);
    last = std::strtoull(argv[2], nullptr, 16);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [FIRST LAST]  (hexadecimal bit patterns)\n", argv[0]);
    return 2;
  }
  quarvel::SetDecimalSeparator('.');
  const auto start = std::chrono::steady_clock::now();
  std::vector<Difference> differences;
  uint64_t differing = 0;
  for (uint64_t b = first; b <= last; ++b) {
    const uint32_t bits = static_cast<uint32_t>(b);
    if (std::string what = Check(bits); !what.empty()) {
      ++differing;
      if (differences.size() < 20) differences.push_back({bits, std::move(what)});
    }
    if ((bits & 0x0FFFFFFF) == 0x0FFFFFFF) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("  up to %08" PRIX32 ": %" PRIu64 " differing, %.0f s\n", bits, differing, seconds);
      std::fflush(stdout);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("float text, patterns %08" PRIX64 "..%08" PRIX64 " (%" PRIu64 "): %" PRIu64 " differing, %.0f s\n", first,
              last, last - first + 1, differing, seconds);
  for (const Difference& d : differences) std::printf("  %08" PRIX32 ": %s\n", d.bits, d.what.c_str());
  return differing == 0 ? 0 : 1;
}
