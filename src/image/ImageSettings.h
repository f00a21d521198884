// Settings of image extraction, taken from the command line.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace quarvel {

struct TXImg;

// Hands out the paths of image files when several conversions write into one
// folder ("-ximg-dir" in a batch): names are numbered across all of them, as
// within one run.
class ImagePathClaims {
 public:
  virtual ~ImagePathClaims() = default;
  // As ImageExtractor::ClaimPath, for the conversion whose settings these are.
  virtual std::string ClaimPath(const std::string& dir, const std::string& file_name, const TXImg& settings) = 0;
};

struct TXImg {
  bool extract_images = false;       // "-ximg-file" given: image data go to files
  std::string image_format = "png";  // "bin", "dds", "png" or "tga"
  bool custom_image_dir = false;     // "-ximg-dir" given
  std::string image_dir;             // where image files go; the output's directory by default
  // Files an image file must never replace: the run's input, its output and
  // the scheme. An image whose path names one of them gets a numbered name.
  std::vector<std::string> keep_files;
  // An image file already on disk is replaced only when it is one of these:
  // the files the archive being replaced names (lower case). Any other keeps
  // its content, and the image gets a numbered name, so the pictures of
  // different XOM files never overwrite each other.
  std::unordered_set<std::string> replaceable_files;
  // Set when the image directory is shared with other conversions.
  ImagePathClaims* shared_claims = nullptr;
};

}  // namespace quarvel
