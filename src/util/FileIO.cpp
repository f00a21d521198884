#include "util/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/Errors.h"

namespace quarvel {

namespace {

std::string SystemMessage(const std::string& what, const std::string& path) {
  return what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t* size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoError(SystemMessage("Cannot open", path));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IoError("Cannot read \"" + path + "\": not a regular file");
  }
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(st.st_size) + 1);
  data.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < data.size()) {
    ssize_t got = ::read(fd, data.data() + done, data.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      throw IoError(SystemMessage("Cannot read", path));
    }
    if (got == 0) break;  // the file shrank meanwhile: keep what is there
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  data.resize(done);
  if (size) *size = done;
  data.push_back(0);
  return data;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  WriteFileAtomic(path, std::span<const std::string_view>(&bytes, 1));
}

namespace {

// The file an output is written to before it takes its name. Where the
// system offers it (Linux, O_TMPFILE) the file has no name at all until it is
// complete, so a run killed midway leaves nothing behind; elsewhere it is a
// hidden temporary file beside the target, removed on every error.
class PendingFile {
 public:
  explicit PendingFile(const std::string& path) : path_(path) {
    const std::string dir = DirectoryPart(path);
    dir_ = dir.empty() ? std::string(".") : dir;
#ifdef O_TMPFILE
    fd_ = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
#endif
    temp_ = TempName();
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) throw IoError(SystemMessage("Cannot create", path_));
    // mkstemp makes the file readable by the owner only; give it the usual
    // permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  int fd() const { return fd_; }

  // Gives the complete file its name, replacing any file of that name.
  void Commit() {
    if (temp_.empty()) Link();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) Fail("Cannot write");
    temp_.clear();
  }

  [[noreturn]] void Fail(const char* what) const { throw IoError(SystemMessage(what, path_)); }

 private:
  std::string TempName() const { return dir_ + "/." + FileNamePart(path_) + ".tmp-XXXXXX"; }

  // An unnamed file gets a temporary name first: a link cannot replace an
  // existing file, the rename that follows can.
  void Link() {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string name = TempName();
      const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(attempt);
      name.replace(name.size() - 6, 6, suffix);
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = name;
        return;
      }
      if (errno != EEXIST) break;
    }
    Fail("Cannot write");
  }

  std::string path_;
  std::string dir_;
  std::string temp_;  // the temporary name, once the file has one
  int fd_ = -1;
};

}  // namespace

void WriteFileAtomic(const std::string& path, std::span<const std::string_view> pieces) {
  PendingFile file(path);
  // Up to kBatch pieces per system call; a short write resumes inside the
  // piece where it stopped.
  constexpr size_t kBatch = 512;
  struct iovec batch[kBatch];
  size_t next = 0;          // first piece not yet in a batch
  size_t done_in_next = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    size_t n = 0;
    for (size_t i = next; i < pieces.size() && n < kBatch; ++i) {
      const size_t skip = i == next ? done_in_next : 0;
      batch[n].iov_base = const_cast<char*>(pieces[i].data() + skip);
      batch[n].iov_len = pieces[i].size() - skip;
      ++n;
    }
    ssize_t put = ::writev(file.fd(), batch, static_cast<int>(n));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) file.Fail("Cannot write");
    size_t left = static_cast<size_t>(put);
    while (next < pieces.size() && left >= pieces[next].size() - done_in_next) {
      left -= pieces[next].size() - done_in_next;
      done_in_next = 0;
      ++next;
    }
    done_in_next += left;
  }
  file.Commit();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateDirectoryOneLevel(const std::string& dir) {
  if (dir.empty() || DirectoryExists(dir)) return;
  ::mkdir(dir.c_str(), 0777);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  auto ca = std::filesystem::weakly_canonical(a, ec);
  auto cb = std::filesystem::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

std::string DirectoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtensionOf(std::string_view path) {
  std::string name = FileNamePart(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeExtension(std::string_view path, std::string_view ext) {
  std::string ext_now = ExtensionOf(path);
  std::string out(path.substr(0, path.size() - ext_now.size()));
  out += ext;
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace quarvel
