// Round-trip property tests on generated schemes and archives (see
// CaseGenerator.h), run in process through the program's own runs.
//
// For every case, with the generated archive converted to a XOM file once
// (archive -> XOM 1):
//  - with "-id -xfloat": XOM 1 -> archive -> XOM 2 gives XOM 1 byte for byte;
//  - with "-id", with "-xfloat" and with neither: XOM 1 -> archive A ->
//    XOM -> archive B gives B = A (without "-id" the file order may change,
//    and without "-xfloat" floats keep 7 digits, so only the text is a fixed
//    point there);
//  - with "-ximg-file bin" and "dds" (and "png" and "tga" where the pictures
//    carry all the data), XOM 1 -> archive with image files -> XOM gives XOM 1
//    byte for byte, and every image that should become a file did.
// Every run must print its progress line and nothing else: no size
// mismatch, no "Loaded %d of %d".
//
// Every case is converted twice: the generated archive to XOM 1 and XOM 1
// to its exact archive are run again after all the others and must give the
// same bytes and the same messages. Each case also comes edited as users
// edit (see ArchiveEdits.h); for those no fixed point need hold, but each
// conversion must end as promised (completed with its output, or refused
// with an error and no output: never an error no rule handles) and give the
// same bytes and messages when run again.
//
// Environment:
//   QUARVEL_ROUNDTRIP_CASES  number of cases (default 300)
//   QUARVEL_ROUNDTRIP_SEED   seed of the run (default 1)
//   QUARVEL_ROUNDTRIP_CASE   run only this case number (to reproduce a failure)
// A failing case names its seed and number and keeps its files (the scheme,
// the generated archive and every file converted from it) in a directory
// under the system's temporary directory.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/Options.h"
#include "frontend/Run.h"
#include "frontend/Runs.h"
#include "roundtrip/ArchiveEdits.h"
#include "roundtrip/CaseGenerator.h"
#include "support/Rng.h"
#include "scheme/Scheme.h"
#include "support/TempDir.h"
#include "util/Errors.h"
#include "platform/FileIO.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::GeneratedCase;
using test::TempDir;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

struct RunPlan {
  uint64_t seed = 1;
  uint64_t first = 0;
  uint64_t count = 300;
};

RunPlan PlanFromEnvironment() {
  RunPlan plan;
  plan.seed = EnvNumber("QUARVEL_ROUNDTRIP_SEED", 1);
  plan.count = EnvNumber("QUARVEL_ROUNDTRIP_CASES", 300);
  if (std::getenv("QUARVEL_ROUNDTRIP_CASE") != nullptr) {
    plan.first = EnvNumber("QUARVEL_ROUNDTRIP_CASE", 0);
    plan.count = 1;
  }
  return plan;
}

// The file's bytes; empty when it cannot be read.
std::string ReadText(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Where two texts first differ, with a little of each around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const size_t from = i < 40 ? 0 : i - 40;
  return "first difference at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " / " +
         std::to_string(b.size()) + ":\n  expected ..." + a.substr(from, 120) + "\n  got      ..." +
         b.substr(from, 120);
}

// What a check returns for a case the format cannot carry (see
// HoldsStrayPrefix): the case is counted as skipped, not failed.
constexpr std::string_view kSkipped = "skipped: ";

uint32_t U32At(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// Whether a XOM file holds the bytes "CTNR" inside some container's data,
// given how many of its containers go without the prefix. Containers store
// no size: the loader ends most containers at the next "CTNR", so such a
// file is not read back as it was written, and no round trip can hold for
// it. The generator keeps "CTNR" out of the bytes it chooses, but values can
// still make one by chance: a float that 7 digits round to other bits, a
// reference whose container moved. That happens in about one case in a few
// thousand.
bool HoldsStrayPrefix(const std::string& xom, size_t unprefixed) {
  if (xom.size() < 64) return false;
  const uint32_t version = U32At(xom, 4), types = U32At(xom, 24), containers = U32At(xom, 28);
  size_t at = 64 + 64 * static_cast<size_t>(types) + (version > 0x1000000 ? 16 : 0) + 16;  // to STRS
  if (at + 12 > xom.size()) return false;
  at += 12 + 4 * static_cast<size_t>(U32At(xom, at + 4)) + U32At(xom, at + 8);  // behind the string data
  if (at > xom.size()) return false;
  int64_t found = 0;
  for (size_t p = xom.find("CTNR", at); p != std::string::npos; p = xom.find("CTNR", p + 4)) ++found;
  return found > static_cast<int64_t>(containers) - static_cast<int64_t>(unprefixed);
}

// What one conversion came to: the exit code the program would end with,
// every message with its place, and the output file (none when the run
// wrote none).
struct Outcome {
  int exit_code = kExitOk;
  std::vector<Message> messages;
  std::optional<std::string> output;

  // The messages as one text, each with its kind and place.
  std::string MessageText() const {
    std::string text;
    for (const Message& m : messages) {
      text += std::to_string(static_cast<int>(m.kind)) + " ";
      if (m.place) text += PlaceText(*m.place) + " ";
      text += m.text + "\n";
    }
    return text;
  }
  std::string Printed() const {
    std::string lines;
    for (const Message& m : messages) lines += m.text + "\n";
    return lines;
  }
};

// Fills a stretch of the stack below the caller with `pattern`. A run read
// twice from memory nobody wrote would otherwise find the same leftovers
// both times when the same code ran before it; with another filling, such a
// read shows as a difference.
[[gnu::noinline]] void FillStack(unsigned char pattern) {
  volatile unsigned char area[64 * 1024];
  for (size_t i = 0; i < sizeof area; ++i) area[i] = pattern;
}

// One generated case in its own directory.
class CaseRun {
 public:
  CaseRun(const RunPlan& plan, uint64_t number, const fs::path& dir)
      : seed_(plan.seed), number_(number), dir_(dir), case_(test::GenerateCase(test::CaseSeed(plan.seed, number))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteFileAtomic(Path("scheme.xml"), case_.scheme);
    WriteFileAtomic(Path("case.xml"), case_.archive);
    WriteFileAtomic(Path("edited.xml"), case_.edited_archive);
    LoadSchemeDocument(Path("scheme.xml"), scheme_document_);
    scheme_ = std::make_unique<Scheme>(scheme_document_.document_element());
    game_ = scheme_document_.document_element().attribute("Xgame").value();
  }

  const GeneratedCase& Generated() const { return case_; }

  // Converts `input` to `output` (XOM to archive or back by the input's
  // extension) with the options after them, as the program would, into an
  // output that is not there before.
  Outcome Run(const std::string& input, const std::string& output, const std::vector<std::string>& options = {}) {
    std::error_code ec;
    fs::remove(dir_ / output, ec);
    std::vector<std::string> params = {Path(input), "-out", Path(output), "-schm", Path("scheme.xml")};
    params.insert(params.end(), options.begin(), options.end());
    Settings settings = ParseCommandLine(params);
    settings.game_name = game_;
    settings.dialect = GameFromCode(game_);
    Outcome outcome;
    CollectedDiagnostics messages;
    try {
      if (ChooseRun(settings) == RunKind::XmlToXom)
        RunXmlToXom(settings, *scheme_, messages);
      else
        outcome.exit_code = RunXomToXml(settings, *scheme_, messages);
    } catch (const RunError& e) {
      ReportRunError(e, messages);
      outcome.exit_code = kExitReported;
    } catch (const std::exception& e) {
      messages.Error(std::string("(unhandled) ") + e.what());
      outcome.exit_code = kExitUnhandled;
    }
    outcome.messages = std::move(messages.messages);
    if (fs::exists(dir_ / output)) outcome.output = Read(output);
    return outcome;
  }

  // Runs a conversion and judges it as below.
  std::string Convert(const std::string& input, const std::string& output, std::vector<std::string> options = {}) {
    return Judge(Run(input, output, options), input, output, options);
  }
  // Empty when the run completed and printed exactly its progress line,
  // otherwise what went wrong.
  std::string Judge(const Outcome& outcome, const std::string& input, const std::string& output,
                    const std::vector<std::string>& options) const {
    std::string failure;
    if (outcome.exit_code != kExitOk) failure = "the run ended with exit code " + std::to_string(outcome.exit_code);
    const std::string expected = "... conversion " + input + " >> " + output + " done.\n";
    // The generated archive holds, on purpose, what the rules drop or read
    // as 0 (unknown elements, texts that do not convert): its conversion
    // warns. What the tool wrote itself converts without a word.
    std::vector<Message> unexpected;
    const std::string stayed = StayedBase64Start(options);
    for (const Message& m : outcome.messages)
      if (!(m.kind == MessageKind::Warning && input == "case.xml") && (stayed.empty() || m.text.rfind(stayed, 0) != 0))
        unexpected.push_back(m);
    if (failure.empty() && (unexpected.size() != 1 || unexpected[0].text + "\n" != expected))
      failure = "the run printed more than its progress line";
    if (failure.empty() && ExtensionOf(output) == ".xom" && HoldsStrayPrefix(outcome.output.value_or(""), case_.unprefixed))
      return std::string(kSkipped) + output + " holds \"CTNR\" inside a container";
    if (failure.empty()) return failure;
    return Named(input, output, options) + ": " + failure + "\nprinted:\n" + outcome.Printed();
  }

  // How the line naming the textures that stayed Base64 text begins in a run
  // with `options`: pictures were asked for and some lists are no picture's
  // chain. Empty when the run must not print it.
  std::string StayedBase64Start(const std::vector<std::string>& options) const {
    const auto kind = std::find(options.begin(), options.end(), "-ximg-file");
    if (kind == options.end() || kind + 1 == options.end() || kind[1] == "bin") return {};
    const size_t stayed = case_.image_files - case_.picture_files;
    if (stayed == 0) return {};
    return std::to_string(stayed) + (stayed == 1 ? " texture" : " textures") + " stayed Base64 text: ";
  }

  // Runs a conversion again, on a stack filled otherwise than before; empty
  // when it gives what it gave the first time.
  std::string Again(const Outcome& first, const std::string& input, const std::string& output,
                    const std::vector<std::string>& options = {}) {
    FillStack(static_cast<unsigned char>(0xA5 + ++again_count_));
    const Outcome second = Run(input, output, options);
    const std::string run = Named(input, output, options) + " run again ";
    if (second.exit_code != first.exit_code)
      return run + "ended with exit code " + std::to_string(second.exit_code) + " after " +
             std::to_string(first.exit_code);
    if (second.MessageText() != first.MessageText())
      return run + "printed other messages: " + FirstDifference(first.MessageText(), second.MessageText());
    if (second.output != first.output)
      return run + "wrote other bytes: " + FirstDifference(first.output.value_or("(none)"), second.output.value_or("(none)"));
    return std::string();
  }

  // Empty when a conversion ended as promised: completed with its output
  // and its progress line last, or refused with an error line and no output
  // (an error in an archive names its place there).
  std::string KeepsPromises(const Outcome& outcome, const std::string& input, const std::string& output,
                            const std::vector<std::string>& options = {}) const {
    std::string failure;
    const std::string progress = "... conversion " + input + " >> " + output + " done.";
    if (outcome.exit_code == kExitOk) {
      if (!outcome.output) failure = "the run completed without its output";
      else if (outcome.messages.empty() || outcome.messages.back().text != progress)
        failure = "the run completed without its progress line last";
    } else if (outcome.exit_code == kExitReported) {
      if (outcome.output) failure = "the run ended with an error but left its output";
      else if (outcome.messages.empty() || outcome.messages.back().kind != MessageKind::Error)
        failure = "the run ended with exit code 2 without an error line";
      else if (ExtensionOf(input) == ".xml" && outcome.messages.back().text.rfind("  at " + Path(input) + ":", 0) != 0)
        failure = "the run ended with an error that names no place in " + input;
    } else {
      failure = "the run ended with exit code " + std::to_string(outcome.exit_code);
    }
    if (failure.empty()) return failure;
    return Named(input, output, options) + ": " + failure + "\nprinted:\n" + outcome.Printed();
  }

  static std::string Named(const std::string& input, const std::string& output, const std::vector<std::string>& options) {
    std::string args;
    for (const std::string& o : options) args += " " + o;
    return input + " -> " + output + args;
  }

  std::string Read(const std::string& name) const { return ReadText(dir_ / name); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The failure message: how to run the case again and where its files are.
  std::string Failed(const std::string& what) const {
    const fs::path kept =
        fs::temp_directory_path() / ("quarvel-roundtrip-seed" + std::to_string(seed_) + "-case" + std::to_string(number_));
    std::error_code ec;
    fs::remove_all(kept, ec);
    fs::copy(dir_, kept, fs::copy_options::recursive, ec);
    return "Round trip failed for case " + std::to_string(number_) + " of seed " + std::to_string(seed_) + " (" +
           case_.summary + ")\n  rerun: QUARVEL_ROUNDTRIP_SEED=" + std::to_string(seed_) +
           " QUARVEL_ROUNDTRIP_CASE=" + std::to_string(number_) + " quarvel_tests --gtest_filter='RoundTripProperty.*'" +
           "\n  files kept in " + (ec ? std::string("(copy failed: ") + ec.message() + ")" : kept.string()) +
           " (scheme.xml, case.xml, edited.xml: the generated scheme and archive, and the archive edited)\n" + what;
  }

 private:
  uint64_t seed_;
  uint64_t number_;
  fs::path dir_;
  GeneratedCase case_;
  pugi::xml_document scheme_document_;
  std::unique_ptr<Scheme> scheme_;
  std::string game_;
  int again_count_ = 0;
};

// The archive checks of one case; empty when they hold.
std::string CheckArchiveRoundTrips(CaseRun& run) {
  const Outcome encoded = run.Run("case.xml", "one.xom");
  if (std::string f = run.Judge(encoded, "case.xml", "one.xom", {}); !f.empty()) return f;
  const std::string one = run.Read("one.xom");

  // The XOM file is a fixed point: "-id" keeps the file order, "-xfloat" every bit of the floats.
  const std::vector<std::string> exact_options = {"-id", "-xfloat"};
  const Outcome decoded = run.Run("one.xom", "exact.xml", exact_options);
  if (std::string f = run.Judge(decoded, "one.xom", "exact.xml", exact_options); !f.empty()) return f;
  if (std::string f = run.Convert("exact.xml", "exact.xom"); !f.empty()) return f;
  if (const std::string back = run.Read("exact.xom"); back != one)
    return "one.xom -> exact.xml (-id -xfloat) -> exact.xom does not give one.xom back: " + FirstDifference(one, back);

  // The archive text is a fixed point in every mode.
  const std::vector<std::pair<std::string, std::vector<std::string>>> modes = {
      {"plain", {}}, {"id", {"-id"}}, {"xfloat", {"-xfloat"}}};
  for (const auto& [name, options] : modes) {
    const std::string a = name + "-a.xml", xom = name + ".xom", b = name + "-b.xml";
    if (std::string f = run.Convert("one.xom", a, options); !f.empty()) return f;
    if (std::string f = run.Convert(a, xom); !f.empty()) return f;
    if (std::string f = run.Convert(xom, b, options); !f.empty()) return f;
    const std::string first = run.Read(a), second = run.Read(b);
    if (first != second)
      return "archive " + a + " -> " + xom + " -> " + b + " (" + name + ") is not the same text: " +
             FirstDifference(first, second);
  }

  // The same again, after all the runs between.
  if (std::string f = run.Again(encoded, "case.xml", "one.xom"); !f.empty()) return f;
  return run.Again(decoded, "one.xom", "exact.xml", exact_options);
}

// The checks of the edited archive of one case; empty when they hold.
// Counts the archives that converted and those refused.
std::string CheckEditedArchive(CaseRun& run, uint64_t& converted, uint64_t& refused) {
  const std::string edits = "\nedits: " + run.Generated().edits;
  const Outcome encoded = run.Run("edited.xml", "edited.xom");
  if (std::string f = run.KeepsPromises(encoded, "edited.xml", "edited.xom"); !f.empty()) return f + edits;
  ++(encoded.exit_code == kExitOk ? converted : refused);
  // What the program wrote is read back. That may end with an error (a
  // list shorter than its "Xpack" count, which the conversion warned of,
  // runs past its container), but as promised and alike every time.
  const std::vector<std::string> exact_options = {"-id", "-xfloat"};
  std::optional<Outcome> decoded;
  if (encoded.exit_code == kExitOk) {
    decoded = run.Run("edited.xom", "edited-back.xml", exact_options);
    if (std::string f = run.KeepsPromises(*decoded, "edited.xom", "edited-back.xml", exact_options); !f.empty())
      return f + edits;
  }
  if (std::string f = run.Again(encoded, "edited.xml", "edited.xom"); !f.empty()) return f + edits;
  if (decoded)
    if (std::string f = run.Again(*decoded, "edited.xom", "edited-back.xml", exact_options); !f.empty())
      return f + edits;
  return std::string();
}

size_t FileCount(const fs::path& dir) {
  if (!fs::exists(dir)) return 0;
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// The image checks of one case; empty when they hold.
std::string CheckImagesRoundTrip(CaseRun& run) {
  const GeneratedCase& c = run.Generated();
  if (std::string f = run.Convert("case.xml", "one.xom"); !f.empty()) return f;
  const std::string one = run.Read("one.xom");
  for (const std::string kind : {"bin", "dds", "png", "tga"}) {
    const std::string xml = "images-" + kind + ".xml", xom = "images-" + kind + ".xom";
    if (std::string f = run.Convert("one.xom", xml, {"-id", "-xfloat", "-ximg-file", kind, "-ximg-dir", run.Path(kind)});
        !f.empty())
      return f;
    const size_t files = FileCount(run.Path(kind));
    const size_t expected = kind == "bin" ? c.image_files : c.picture_files;
    if (files != expected)
      return "-ximg-file " + kind + " wrote " + std::to_string(files) + " image files, expected " +
             std::to_string(expected);
    if (std::string f = run.Convert(xml, xom); !f.empty()) return f;
    if (const std::string back = run.Read(xom); back != one)
      return "one.xom -> " + xml + " (-ximg-file " + kind + ") -> " + xom + " does not give one.xom back: " +
             FirstDifference(one, back);
  }
  return std::string();
}

// Runs `check` on every case of the plan (or the cases that `wanted`
// accepts) and stops at the first failure.
template <typename Check, typename Wanted>
void RunCases(const char* what, Check check, Wanted wanted) {
  const RunPlan plan = PlanFromEnvironment();
  TempDir work;
  const auto start = std::chrono::steady_clock::now();
  uint64_t checked = 0, skipped = 0;
  for (uint64_t number = plan.first; number < plan.first + plan.count; ++number) {
    CaseRun run(plan, number, fs::path(work.Path()) / "case");
    if (!wanted(run.Generated())) continue;
    ++checked;
    const std::string failure = check(run);
    if (failure.rfind(kSkipped, 0) == 0) {
      ++skipped;
      continue;
    }
    if (!failure.empty()) {
      ADD_FAILURE() << run.Failed(failure);
      return;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ roundtrip ] %s: %llu of %llu cases of seed %llu checked in %.1f s (%llu skipped: \"CTNR\" made by chance)\n",
              what, static_cast<unsigned long long>(checked), static_cast<unsigned long long>(plan.count),
              static_cast<unsigned long long>(plan.seed), seconds, static_cast<unsigned long long>(skipped));
  // Skips are rare; many would mean the generator makes "CTNR" itself.
  EXPECT_LE(skipped, 2 + checked / 200);
}

TEST(RoundTripProperty, ArchiveAndXomAreFixedPoints) {
  RunCases("archives", CheckArchiveRoundTrips, [](const GeneratedCase&) { return true; });
}

TEST(RoundTripProperty, EditedArchivesEndAsPromisedAndAlikeEveryTime) {
  uint64_t converted = 0, refused = 0;
  RunCases(
      "edited archives", [&](CaseRun& run) { return CheckEditedArchive(run, converted, refused); },
      [](const GeneratedCase&) { return true; });
  std::printf("[ roundtrip ] edited archives: %llu converted, %llu refused with an error\n",
              static_cast<unsigned long long>(converted), static_cast<unsigned long long>(refused));
}

TEST(RoundTripProperty, ImageFilesGiveTheDataBack) {
  RunCases("images", CheckImagesRoundTrip, [](const GeneratedCase& c) { return c.images > 0; });
}

// A seed and a case number must name the same case on every run, or a
// reported failure could not be reproduced.
TEST(RoundTripProperty, CasesDependOnlyOnTheirSeed) {
  for (uint64_t number = 0; number < 20; ++number) {
    const GeneratedCase a = test::GenerateCase(test::CaseSeed(7, number));
    const GeneratedCase b = test::GenerateCase(test::CaseSeed(7, number));
    EXPECT_EQ(a.scheme, b.scheme) << number;
    EXPECT_EQ(a.archive, b.archive) << number;
    EXPECT_EQ(a.edited_archive, b.edited_archive) << number;
  }
  EXPECT_NE(test::GenerateCase(test::CaseSeed(7, 0)).archive, test::GenerateCase(test::CaseSeed(7, 1)).archive);
  EXPECT_NE(test::GenerateCase(test::CaseSeed(7, 0)).archive, test::GenerateCase(test::CaseSeed(8, 0)).archive);
}

}  // namespace
}  // namespace quarvel
