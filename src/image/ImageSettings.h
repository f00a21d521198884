// Settings of image extraction, taken from the command line.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

struct TXImg {
  bool ExtractImages = false;      // "-ximg-file" given: image data go to files
  std::string ImageFormat = "png"; // "bin", "dds", "png" or "tga"
  bool CustomImageDir = false;     // "-ximg-dir" given
  std::string ImageDir;            // where image files go; the output's directory by default
  // Files an image file must never replace: the run's input, its output and
  // the scheme. An image whose path names one of them gets a numbered name.
  std::vector<std::string> KeepFiles;
};

}  // namespace quarvel
