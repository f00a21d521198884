/*
 * Converts image format numbers to names and field names to ImageField values; both lookups go by
 * position in a constant table, so reordering a table changes the results.
 */
#include "image/ImageTransfer.h"

#include <array>
#include <string>

#include "util/AsciiText.h"

namespace quarvel {

namespace {

// The index is the format number: entry 9 is DXT1. With fewer than 27 names the rest would be null
// pointers, which cannot become a std::string.
constexpr std::array<const char*, 27> kImageFormatNames = {
    "kImageFormat_R8G8B8",      "kImageFormat_A8R8G8B8",    "kImageFormat_X8R8G8B8",   "kImageFormat_X1R5G5B5",
    "kImageFormat_A1R5G5B5",    "kImageFormat_R5G6B5",      "kImageFormat_A8",         "kImageFormat_P8",
    "kImageFormat_P4",          "kImageFormat_DXT1",        "kImageFormat_DXT3",       "kImageFormat_NgcRGBA8",
    "kImageFormat_NgcRGB5A3",   "kImageFormat_NgcR5G6B5",   "kImageFormat_NgcIA8",     "kImageFormat_NgcIA4",
    "kImageFormat_NgcI8",       "kImageFormat_NgcI4",       "kImageFormat_NgcCI12A4",  "kImageFormat_NgcCI8",
    "kImageFormat_NgcCI4",      "kImageFormat_NgcCMPR",     "kImageFormat_NgcIndirect", "kImageFormat_P2P8",
    "kImageFormat_P2P4",        "kImageFormat_Linear",      "kImageFormat_Count",
};

}  // namespace

std::string ImageFormatName(int64_t format) {
  // The range is tested on the signed 64-bit value, before the cast could turn -1 into a huge
  // index.
  if (format >= 0 && format < static_cast<int64_t>(kImageFormatNames.size()))
    return kImageFormatNames[static_cast<size_t>(format)];
  // Numbers outside the table, such as -1 or 27, come back as decimal digits.
  return std::to_string(format);
}

std::optional<ImageField> ImageFieldNamed(std::string_view name) {
  // In the order of ImageField.
  static constexpr std::array<std::string_view, kImageFieldCount> kNames = {"Name", "Width", "Height", "MipLevels",
                                                                            "Format"};
  // A match at index 3, "MipLevels", becomes the ImageField of value 3.
  for (size_t k = 0; k < kNames.size(); ++k)
    if (EqualsIgnoringCase(name, kNames[k])) return static_cast<ImageField>(k);
  return std::nullopt;
}

}  // namespace quarvel
