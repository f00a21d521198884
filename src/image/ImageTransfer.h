// Moving the pixel data of "XImage" objects between containers and picture
// files: extraction while converting to XML, insertion while converting back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "util/ByteWriter.h"

namespace quarvel {

class TXom;

// What an image object says about its pixel data: the texts of its "Name"
// child and "id" attribute and the values of "Width", "Height", "MipLevels"
// and "Format" (unset when the child is missing or not an integer).
struct ImageFields {
  std::string_view id;
  std::string_view name;
  std::optional<int64_t> width, height, mip_levels, format;
};

// Extraction state of one run: the file names already written, so two
// images never overwrite each other.
struct ImageExtractor {
  std::unordered_set<std::string> written;
};

// With "-ximg-file", writes the image's bytes to a file and returns its path;
// otherwise (or when the data cannot become that file) returns the Base64
// text of the bytes.
std::string ExtractImage(TXom& doc, ImageExtractor& state, const ImageFields& image, std::span<const uint8_t> bytes);

// Appends the pixel data that `text` stands for: the named picture or "bin"
// file, or Base64 text. Throws RunError with the messages
// "Error: File %s not exist", "Error: kImageFormat %s not supported",
// "Error: WxH = %d x %d is not correct".
void InsertImage(const ImageFields& image, std::string_view text, ByteBuffer& out);

}  // namespace quarvel
