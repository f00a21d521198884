// The bytes of an input file: the one way a whole file is read (a copy, or a
// copy the program may change, for parsing in place), the one way it is
// mapped, or bytes handed over in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarvel {

class FileBuffer {
 public:
  FileBuffer() = default;
  FileBuffer(FileBuffer&& other) noexcept { *this = std::move(other); }
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  ~FileBuffer() { Release(); }

  // A copy of the whole file. Throws IoError when it cannot be read.
  static FileBuffer Read(const std::string& path);
  // The whole file, mapped where the system can map it: no copy and no
  // fresh pages, for a large input read once. The file must not shrink
  // while it is mapped, and Windows lets nobody replace it meanwhile: for
  // the XOM file a run converts, not for files a user may be editing.
  static FileBuffer Map(const std::string& path);
  // A copy of the file the caller may change (the file itself is never
  // changed), for parsing in place. With `spare_core`, the memory of a large
  // file is made ready on two cores before the file is read into it.
  static FileBuffer ReadWritable(const std::string& path, bool spare_core = false);
  // Bytes already in memory (tests, fuzzing).
  static FileBuffer Take(std::vector<uint8_t>&& bytes);

  const uint8_t* data() const { return data_; }
  // The bytes, for a buffer made by ReadWritable or Take.
  uint8_t* MutableData() { return const_cast<uint8_t*>(data_); }
  size_t size() const { return size_; }

 private:
  void Release();

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
  std::unique_ptr<uint8_t[]> copy_;  // ReadWritable's bytes
  std::vector<uint8_t> owned_;       // Take's bytes
};

}  // namespace quarvel
