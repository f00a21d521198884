// Every one of the 2^32 float bit patterns through the float text writer and
// reader, against the reference made from std::to_chars and strtof
// (tests/support/FloatTextReference.h):
//   - the archive's 7-digit text and the full-precision ("-xfloat") text
//     equal the reference texts;
//   - reading either text back with ParseFloatValue gives what strtof gives
//     (the full-precision text: the same bits, NaN aside);
//   - the list reader's run of short tokens (ReadShortFloats), where it
//     takes a text, reads the same float as ParseFloatValue.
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

// Whether the list reader's runs read `text` (followed by blanks, as in a
// list) as `expected`; true when they leave the text to the general
// reading. `taken` counts the texts they read.
bool ListReadingAgrees(const std::string& text, uint32_t expected, uint64_t& taken) {
  std::string list = text;
  list.append(quarvel::kShortFloatWindow, ' ');
  const char* at = list.data();
  float value = 0;
  if (quarvel::ReadShortFloats(at, list.data() + list.size(), '.', &value, 1) == 0) return true;
  ++taken;
  return Bits(value) == expected;
}

// Empty when the pattern passes, otherwise what differs.
std::string Check(uint32_t bits, uint64_t& list_taken) {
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
  if (!ListReadingAgrees(seven, read_seven, list_taken)) return "the list reader reads " + seven + " otherwise";
  if (!ListReadingAgrees(full, bits, list_taken)) return "the list reader reads " + full + " otherwise";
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
  uint64_t list_taken = 0;  // texts the list reader's runs read
  for (uint64_t b = first; b <= last; ++b) {
    const uint32_t bits = static_cast<uint32_t>(b);
    if (std::string what = Check(bits, list_taken); !what.empty()) {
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
  std::printf("texts read by the list reader's runs: %" PRIu64 "\n", list_taken);
  for (const Difference& d : differences) std::printf("  %08" PRIX32 ": %s\n", d.bits, d.what.c_str());
  return differing == 0 ? 0 : 1;
}
