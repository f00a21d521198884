#include "image/ImageTransfer.h"

#include <array>

#include "util/AsciiText.h"

namespace quarvel {

std::optional<ImageField> ImageFieldNamed(std::string_view name) {
  // In the order of ImageField.
  static constexpr std::array<std::string_view, kImageFieldCount> kNames = {"Name", "Width", "Height", "MipLevels",
                                                                            "Format"};
  for (size_t k = 0; k < kNames.size(); ++k)
    if (EqualsIgnoringCase(name, kNames[k])) return static_cast<ImageField>(k);
  return std::nullopt;
}

}  // namespace quarvel
