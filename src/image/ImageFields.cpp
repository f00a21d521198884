#include "image/ImageTransfer.h"

#include <array>

namespace quarvel {

std::optional<ImageField> ImageFieldNamed(std::string_view name) {
  // In the order of ImageField.
  static constexpr std::array<std::string_view, kImageFieldCount> kNames = {"Name", "Width", "Height", "MipLevels",
                                                                            "Format"};
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t k = 0; k < kNames.size(); ++k) {
    const std::string_view wanted = kNames[k];
    if (name.size() != wanted.size()) continue;
    size_t i = 0;
    while (i < name.size() && lower(name[i]) == lower(wanted[i])) ++i;
    if (i == name.size()) return static_cast<ImageField>(k);
  }
  return std::nullopt;
}

}  // namespace quarvel
