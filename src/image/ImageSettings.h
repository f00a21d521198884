// Settings of image extraction, taken from the command line.
#pragma once

#include <string>

namespace quarvel {

struct TXImg {
  bool ExtractImages = false;      // "-ximg-file" given: image data go to files
  std::string ImageFormat = "png"; // "bin", "dds", "png" or "tga"
  bool CustomImageDir = false;     // "-ximg-dir" given
  std::string ImageDir;            // where image files go; the output's directory by default
};

}  // namespace quarvel
