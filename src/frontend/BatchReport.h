// The console text of a batch: the progress line kept up to date below the
// files' lines on a terminal, and the lines of the summary at its end.
// Numbers are grouped by thousands and sizes counted in units of 1000, the
// way a user reads them at a glance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quarvel {

// 1412 -> "1,412".
std::string GroupedNumber(uint64_t n);
// A size in bytes, in the largest unit of 1000 that leaves 1 or more:
// "512 bytes", "20.5 KB", "2.1 GB".
std::string SizeText(uint64_t bytes);
// A duration: "0.4 s", "38 s", "2 min 5 s".
std::string DurationText(double seconds);
// "1 file", "12 files".
std::string FilesText(size_t files);

// How far a batch has come.
struct BatchProgress {
  size_t done = 0;
  size_t files = 0;
  uint64_t done_bytes = 0;
  uint64_t total_bytes = 0;
  double seconds = 0;  // since the batch started
};

// "3 of 10 files, 2.1 MB of 8.0 MB, 4.2 s, about 12 s left": the time left
// is guessed from the bytes done so far, once there are some.
std::string ProgressText(const BatchProgress& progress);

// What the files of a batch came to.
struct BatchCounts {
  size_t files = 0;
  size_t started = 0;    // fewer than files: the batch was interrupted
  size_t converted = 0;  // completed, "-verify" differences included
  size_t warned = 0;     // converted with warnings (or errors the run went on after)
  size_t failed = 0;
  uint64_t converted_bytes = 0;
  double seconds = 0;
};

// "Converted 2 of 3 files (7.1 KB) in 1.2 s: 1 with warnings, 1 failed.",
// or "Interrupted: converted ..." with the files not started.
std::string SummaryLine(const BatchCounts& counts);

// "Verify: 1 of 2 files convert back byte for byte; 1 differ."
std::string VerifySummaryLine(size_t checked, size_t same);

// The one progress line of a terminal, drawn in place: each text replaces
// the one before, and Clear leaves the line empty for the lines that come
// next. A line not shown draws nothing.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown, std::FILE* out = stdout) : shown_(shown), out_(out) {}

  void Draw(const std::string& text);
  void Clear();

 private:
  bool shown_;
  std::FILE* out_;
  size_t width_ = 0;
};

}  // namespace quarvel
