/*
 * Holds a file's bytes as a mapping or in an owned vector, with one pointer and size serving both;
 * Open tries the mapping first, and a file that cannot be opened ends in ReadWholeFile's IoError.
 */
#include "util/FileBuffer.h"

#include "util/FileIO.h"
#include "util/Platform.h"

namespace quarvel {

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this == &other) return *this;
  Release();
  owned_ = std::move(other.owned_);
  mapped_ = other.mapped_;
  size_ = other.size_;
  data_ = mapped_ ? other.data_ : owned_.data();
  // The mapping now belongs here: with its pointer cleared, a Release of `other` unmaps nothing.
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
  return *this;
}

void FileBuffer::Release() {
  // Must come before the resets, since unmapping needs the old address and size.
  if (mapped_ && data_) UnmapFile(FileMapping{data_, size_});
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
  owned_.clear();
}

FileBuffer FileBuffer::Take(std::vector<uint8_t>&& bytes) {
  FileBuffer b;
  b.owned_ = std::move(bytes);
  b.data_ = b.owned_.data();
  b.size_ = b.owned_.size();
  return b;
}

FileBuffer FileBuffer::Read(const std::string& path) { return Open(path, false); }

FileBuffer FileBuffer::ReadWritable(const std::string& path) { return Open(path, true); }

FileBuffer FileBuffer::Open(const std::string& path, bool writable) {
  // Files that cannot be mapped (empty ones) are read the ordinary way.
  FileMapping mapping;
  if (MapWholeFile(path, writable, mapping)) {
    FileBuffer b;
    b.data_ = mapping.data;
    b.size_ = mapping.size;
    b.mapped_ = true;
    return b;
  }
  size_t size = 0;
  std::vector<uint8_t> bytes = ReadWholeFile(path, &size);
  // ReadWholeFile appends a zero byte that `size` leaves out: a 5-byte file arrives as 6 bytes and
  // is cut to 5.
  bytes.resize(size);
  return Take(std::move(bytes));
}

}  // namespace quarvel
