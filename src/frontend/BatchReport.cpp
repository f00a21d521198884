/*
 * Turns the counters of a batch into console text and keeps one terminal line redrawn in place.
 * The number, size and duration helpers are pure and feed the longer lines. The progress line
 * remembers the width of its last text, so it must be cleared before other output and drawn again
 * after; it takes no lock, and Batch calls it under its console mutex.
 */
#include "frontend/BatchReport.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace quarvel {

std::string GroupedNumber(uint64_t n) {
  std::string digits = std::to_string(n);
  // Goes from the right, so an inserted comma never shifts a position still to come: 1234567
  // becomes 1234,567, then 1,234,567.
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string SizeText(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double value = static_cast<double>(bytes) / 1000;
  size_t unit = 0;
  // From 999.95 on, one decimal would round to 1000.0, so 999950 bytes read "1.0 MB"; TB has no
  // successor and just grows.
  while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string DurationText(double seconds) {
  char text[48];
  // 9.95 would print as "10.0 s", so whole seconds start there.
  if (seconds < 9.95)
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  else if (seconds < 59.5)
    std::snprintf(text, sizeof text, "%.0f s", seconds);
  else
    std::snprintf(text, sizeof text, "%.0f min %.0f s", std::floor(seconds / 60),
                  std::floor(seconds - 60 * std::floor(seconds / 60)));
  return text;
}

std::string FilesText(size_t files) { return GroupedNumber(files) + (files == 1 ? " file" : " files"); }

std::string ProgressText(const BatchProgress& p) {
  std::string text = GroupedNumber(p.done) + " of " + GroupedNumber(p.files) + " files, " + SizeText(p.done_bytes) +
                     " of " + SizeText(p.total_bytes) + ", " + DurationText(p.seconds);
  if (p.done_bytes > 0 && p.done < p.files) {
    // Assumes the average byte rate holds: 2 MB of 8 MB in 4 s leaves 4 * 6 / 2 = 12 s. The
    // unsigned subtraction needs done_bytes <= total_bytes.
    const double left =
        p.seconds * static_cast<double>(p.total_bytes - p.done_bytes) / static_cast<double>(p.done_bytes);
    text += ", about " + DurationText(left) + " left";
  }
  return text;
}

std::string SummaryLine(const BatchCounts& c) {
  std::vector<std::string> parts;
  if (c.warned) parts.push_back(GroupedNumber(c.warned) + " with warnings");
  if (c.failed) parts.push_back(GroupedNumber(c.failed) + " failed");
  if (c.started < c.files) parts.push_back(GroupedNumber(c.files - c.started) + " not started");
  std::string line = (c.started < c.files ? "Interrupted: converted " : "Converted ") + GroupedNumber(c.converted) +
                     " of " + GroupedNumber(c.files) + " files (" + SizeText(c.converted_bytes) + ") in " +
                     DurationText(c.seconds);
  for (size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? ": " : ", ") + parts[i];
  return line + ".";
}

std::string VerifySummaryLine(size_t checked, size_t same) {
  return "Verify: " + GroupedNumber(same) + " of " + GroupedNumber(checked) + " files convert back byte for byte; " +
         GroupedNumber(checked - same) + " differ.";
}

void ProgressLine::Draw(const std::string& text) {
  if (!shown_) return;
  std::string line = "\r" + text;
  // Spaces cover the tail of a longer previous text.
  if (text.size() < width_) line.append(width_ - text.size(), ' ');
  width_ = text.size();
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void ProgressLine::Clear() {
  if (!shown_ || width_ == 0) return;
  const std::string blank = "\r" + std::string(width_, ' ') + "\r";
  std::fwrite(blank.data(), 1, blank.size(), out_);
  width_ = 0;
}

}  // namespace quarvel
