#include "util/FileBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/Errors.h"
#include "util/FileIO.h"

namespace quarvel {

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this == &other) return *this;
  Release();
  owned_ = std::move(other.owned_);
  mapped_ = other.mapped_;
  size_ = other.size_;
  data_ = mapped_ ? other.data_ : owned_.data();
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
  return *this;
}

void FileBuffer::Release() {
  if (mapped_ && data_) ::munmap(const_cast<uint8_t*>(data_), size_);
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
  // A mapping reads the file without copying it into a fresh buffer (whose
  // pages would all have to be faulted in and zeroed first). Files that
  // cannot be mapped (empty ones) are read the ordinary way. The file must
  // not shrink while it is mapped.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError("Cannot open \"" + path + "\": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const size_t size = static_cast<size_t>(st.st_size);
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* p = ::mmap(nullptr, size, protection, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (p != MAP_FAILED) {
      FileBuffer b;
      b.data_ = static_cast<const uint8_t*>(p);
      b.size_ = size;
      b.mapped_ = true;
      return b;
    }
  } else {
    ::close(fd);
  }
  size_t size = 0;
  std::vector<uint8_t> bytes = ReadWholeFile(path, &size);
  bytes.resize(size);
  return Take(std::move(bytes));
}

}  // namespace quarvel
