#include "platform/FileBuffer.h"

#include "platform/LargeMemory.h"
#include "platform/Platform.h"

namespace quarvel {

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this == &other) return *this;
  Release();
  owned_ = std::move(other.owned_);
  copy_ = std::move(other.copy_);
  mapped_ = other.mapped_;
  size_ = other.size_;
  data_ = other.data_;
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
  return *this;
}

void FileBuffer::Release() {
  if (mapped_ && data_) UnmapFile(FileMapping{data_, size_});
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
  copy_.reset();
  owned_.clear();
}

FileBuffer FileBuffer::Take(std::vector<uint8_t>&& bytes) {
  FileBuffer b;
  b.owned_ = std::move(bytes);
  b.data_ = b.owned_.data();
  b.size_ = b.owned_.size();
  return b;
}

FileBuffer FileBuffer::Read(const std::string& path) {
  std::vector<uint8_t> bytes;
  const size_t size = ReadFileInto(path, [&bytes](size_t file_size) {
    bytes.resize(file_size);
    return bytes.data();
  });
  bytes.resize(size);
  return Take(std::move(bytes));
}

FileBuffer FileBuffer::ReadWritable(const std::string& path, bool spare_core) {
  // A copy-on-write mapping would fault once for every page the parser
  // writes (nearly all of them), and copy it then; reading the file into
  // fresh memory in large pages costs a small part of that.
  FileBuffer b;
  b.size_ = ReadFileInto(path, [&b, spare_core](size_t size) {
    b.copy_ = AllocateLarge(size + 1);
    // The system would fault in the pages one by one as it copies the file
    // into them; readied first, they are all there at once.
    if (spare_core && size + 1 >= kTwoCoreFaultThreshold)
      FaultInOnTwoCores(b.copy_.get(), size + 1);
    else
      ReadyRoom(b.copy_.get(), size + 1, spare_core);
    return b.copy_.get();
  });
  b.data_ = b.copy_.get();
  return b;
}

FileBuffer FileBuffer::Map(const std::string& path) {
  // Files that cannot be mapped (empty ones) are read the ordinary way.
  FileMapping mapping;
  if (!MapWholeFile(path, mapping)) return Read(path);
  FileBuffer b;
  b.data_ = mapping.data;
  b.size_ = mapping.size;
  b.mapped_ = true;
  return b;
}

}  // namespace quarvel
