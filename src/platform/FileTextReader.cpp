#include "platform/FileTextReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Platform.h"

namespace quarvel {
namespace {

// The file is read in pieces of this size: libxml2 asks for a few kilobytes
// at a time, which would otherwise each be a system call.
constexpr size_t kFileReadPiece = 256 * 1024;

// A file read from a given byte on, a piece at a time.
class FilePieces {
 public:
  FilePieces(const std::string& path, size_t first_byte) : file_(path), skip_(first_byte), piece_(kFileReadPiece) {}

  std::optional<size_t> Read(char* into, size_t capacity) {
    while (used_ == filled_) {
      if (!Fill()) return std::nullopt;
      if (filled_ == 0) return 0;
      // The bytes before `first_byte` are read past rather than sought
      // over: they are few (a byte-order mark), and reading works alike
      // everywhere.
      const size_t skipped = std::min(skip_, filled_);
      skip_ -= skipped;
      used_ = skipped;
    }
    const size_t n = std::min(capacity, filled_ - used_);
    std::memcpy(into, piece_.data() + used_, n);
    used_ += n;
    return n;
  }

 private:
  bool Fill() {
    const std::optional<size_t> got = file_.Read(piece_.data(), piece_.size());
    filled_ = got.value_or(0);
    used_ = 0;
    return got.has_value();
  }

  InputFile file_;
  size_t skip_;
  std::vector<char> piece_;
  size_t filled_ = 0, used_ = 0;
};

}  // namespace

XmlTextReader ReadFileText(const std::string& path, size_t first_byte) {
  // std::function wants a copyable reader; the copies share one file.
  auto file = std::make_shared<FilePieces>(path, first_byte);
  return [file](char* into, size_t capacity) { return file->Read(into, capacity); };
}

}  // namespace quarvel
