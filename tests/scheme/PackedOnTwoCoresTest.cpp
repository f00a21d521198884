/*
 * Checks that converting a packed list text in two halves gives the same result as converting it
 * in one pass. Each case makes a text, asks PackedTextCut whether it can be divided, then runs
 * WritePacked and WritePackedOnTwoCores on it through the same wrapper. That wrapper gathers the
 * bytes, the ordered reports and the error text, and these are compared between the runs. A second
 * test pins down where the cut falls.
 */
#include "scheme/PackedOnTwoCores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/Errors.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

// Every report as one line, in the order made.
class ReportLog final : public ValueTextReport {
 public:
  void Unconverted(ValueType type, std::string_view token) override { Add("unconverted", type, token); }
  void OutOfRange(ValueType type, std::string_view token) override { Add("out of range", type, token); }
  void FloatCountDiffers(ValueType type, std::string_view text, size_t) override { Add("float count", type, text); }
  std::vector<std::string> lines;

 private:
  // The token is copied into the line, so the log does not depend on the text behind the view
  // still being there when the runs are compared.
  void Add(const char* what, ValueType type, std::string_view token) {
    lines.push_back(std::string(what) + " " + std::string(ValueTypeName(type)) + " " + std::string(token));
  }
};

// What one run left behind. An empty error means that the run ended without throwing a RunError.
struct Outcome {
  ByteBuffer bytes;
  std::vector<std::string> reports;
  std::string error;
};

// Runs `write` with an empty buffer and log. A RunError is turned into text so that failing runs
// can be compared too; other exceptions pass through and fail the test.
template <class Write>
Outcome Written(Write write) {
  Outcome o;
  ReportLog log;
  try {
    write(o.bytes, log);
  } catch (const RunError& e) {
    o.error = e.what();
  }
  // Copied after the catch, so that reports made before an error still count in the comparison.
  o.reports = log.lines;
  return o;
}

// A list text of `count` values made by `value(i)`, long enough to be cut.
template <class Value>
std::string ListText(size_t count, Value value) {
  std::string text;
  // Every seventh value is followed by a line feed and a tab instead of a space, so the separators
  // vary in kind and length.
  for (size_t i = 0; i < count; ++i) text += value(i) + (i % 7 == 6 ? "\n\t" : " ");
  return text;
}

// The halves read on two threads give what the whole text read on one gives:
// the same bytes, the same reports in the same order, the same first error.
TEST(PackedOnTwoCoresTest, GivesWhatOneThreadGives) {
  constexpr size_t kCount = 300000;  // about 2 MB of text
  const size_t middle = kCount / 2;
  struct Case {
    const char* name;
    ValueType type;
    std::string text;
    // Whether PackedTextCut must find a cut. It keeps a case from passing merely because its text
    // was never divided.
    bool cut;
  };
  const Case cases[] = {
      {"floats", ValueType::XFloat, ListText(kCount, [](size_t i) { return std::to_string(i * 0.37 - 5000); }), true},
      {"vectors with unreadable tokens in both halves", ValueType::XVector3f,
       ListText(kCount, [&](size_t i) { return i == 10 || i == middle + 10 ? std::string("x1") : "1e-3"; }), true},
      {"16-bit integers out of range in both halves", ValueType::XInt16,
       ListText(kCount, [&](size_t i) { return std::to_string(i == 3 || i == middle + 3 ? 70000 : i % 30000); }),
       true},
      {"an error in the second half after reports in both", ValueType::XInt,
       ListText(kCount, [&](size_t i) {
         return i == 5 || i == middle + 5 ? std::string("9999999999") : i == middle + 9 ? "oops" : "-123456";
       }),
       true},
      {"errors in both halves: the first stands", ValueType::XInt,
       ListText(kCount,
                [&](size_t i) { return i == 2 ? std::string("bad") : i == middle + 2 ? "worse" : "7654321"; }),
       true},
      {"a quoted token is never cut", ValueType::XFloat,
       ListText(kCount, [&](size_t i) { return i == middle ? std::string("\"1 2\"") : "0.5"; }), false},
      {"short lists stay whole", ValueType::XFloat, "1 2 3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PackedTextCut(c.text) != std::string_view::npos, c.cut);
    TXom doc;
    ByteBuffer half;
    const Outcome one =
        Written([&](ByteBuffer& out, ReportLog& log) { WritePacked(c.type, c.text, out, doc, nullptr, &log); });
    const Outcome two =
        Written([&](ByteBuffer& out, ReportLog& log) { WritePackedOnTwoCores(c.type, c.text, out, doc, &log, half); });
    // Bytes are compared only when the one-pass run succeeds; after an error only the reports and
    // the message have to agree.
    if (one.error.empty()) {
      EXPECT_EQ(two.bytes, one.bytes);
    }
    EXPECT_EQ(two.reports, one.reports);
    EXPECT_EQ(two.error, one.error);
  }
}

TEST(PackedOnTwoCoresTest, CutsAtABlankFromTheMiddleOn) {
  // This length is already enough for a cut, as the later checks show, so the missing blank alone
  // explains npos here.
  std::string text(kTwoCoreListText, '1');
  EXPECT_EQ(PackedTextCut(text), std::string_view::npos);  // no blank
  text[text.size() / 2 + 5] = ' ';
  EXPECT_EQ(PackedTextCut(text), text.size() / 2 + 5);
  text[text.size() / 2 - 1] = ' ';  // before the middle: not taken
  EXPECT_EQ(PackedTextCut(text), text.size() / 2 + 5);
}

}  // namespace
}  // namespace quarvel
