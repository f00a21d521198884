// The console text of a batch: numbers, sizes and durations as the progress
// line and the summary show them, and the progress line drawn in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frontend/BatchReport.h"

namespace quarvel {
namespace {

TEST(BatchReport, NumbersSizesAndDurations) {
  struct Case {
    std::string made;
    const char* expected;
  };
  const Case cases[] = {
      {GroupedNumber(0), "0"},
      {GroupedNumber(999), "999"},
      {GroupedNumber(1412), "1,412"},
      {GroupedNumber(1234567890), "1,234,567,890"},
      {SizeText(1), "1 byte"},
      {SizeText(999), "999 bytes"},
      {SizeText(1000), "1.0 KB"},
      {SizeText(20500), "20.5 KB"},
      {SizeText(999949), "999.9 KB"},
      {SizeText(999999), "1.0 MB"},  // never "1000.0 KB"
      {SizeText(2100000000), "2.1 GB"},
      {SizeText(uint64_t{5} << 60), "5764607.5 TB"},  // no unit past TB
      {DurationText(0.44), "0.4 s"},
      {DurationText(9.96), "10 s"},
      {DurationText(38.2), "38 s"},
      {DurationText(125.7), "2 min 5 s"},
      {FilesText(1), "1 file"},
      {FilesText(1200), "1,200 files"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.made, c.expected);
}

TEST(BatchReport, ProgressGuessesTheTimeLeftFromTheBytesDone) {
  EXPECT_EQ(ProgressText({0, 10, 0, 8000000, 0.2}), "0 of 10 files, 0 bytes of 8.0 MB, 0.2 s");
  EXPECT_EQ(ProgressText({3, 10, 2000000, 8000000, 4.0}), "3 of 10 files, 2.0 MB of 8.0 MB, 4.0 s, about 12 s left");
  EXPECT_EQ(ProgressText({10, 10, 8000000, 8000000, 16.0}), "10 of 10 files, 8.0 MB of 8.0 MB, 16 s");
}

TEST(BatchReport, SummaryLines) {
  BatchCounts counts{4, 4, 4, 0, 0, 7100, 1.24};
  EXPECT_EQ(SummaryLine(counts), "Converted 4 of 4 files (7.1 KB) in 1.2 s.");
  counts = {4, 4, 2, 1, 2, 3500, 1.24};
  EXPECT_EQ(SummaryLine(counts), "Converted 2 of 4 files (3.5 KB) in 1.2 s: 1 with warnings, 2 failed.");
  counts = {3, 2, 1, 0, 1, 3500, 70};
  EXPECT_EQ(SummaryLine(counts),
            "Interrupted: converted 1 of 3 files (3.5 KB) in 1 min 10 s: 1 failed, 1 not started.");
  EXPECT_EQ(VerifySummaryLine(2, 1), "Verify: 1 of 2 files convert back byte for byte; 1 differ.");
}

// What a progress line writes for the steps given: 'd' draws the next text, 'c' clears.
std::string Drawn(bool shown, const std::string& steps, std::initializer_list<std::string> texts) {
  std::FILE* out = std::tmpfile();
  if (!out) return "no temporary file";
  ProgressLine line(shown, out);
  const std::string* text = texts.begin();
  for (char step : steps) {
    if (step == 'd')
      line.Draw(*text++);
    else
      line.Clear();
  }
  std::string written(static_cast<size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  const size_t read = std::fread(written.data(), 1, written.size(), out);
  std::fclose(out);
  written.resize(read);
  return written;
}

TEST(BatchReport, TheProgressLineIsRedrawnInPlace) {
  // A shorter text blanks what is left of the longer one; a clear blanks the
  // line and returns to its start, once.
  EXPECT_EQ(Drawn(true, "ddcc", {"1 of 3", "2 of 3, done"}), "\r1 of 3\r2 of 3, done\r            \r");
  EXPECT_EQ(Drawn(true, "ddc", {"10 of 12", "2 of 3"}), "\r10 of 12\r2 of 3  \r      \r");
  EXPECT_EQ(Drawn(false, "ddc", {"1 of 3", "2 of 3"}), "");
}

}  // namespace
}  // namespace quarvel
