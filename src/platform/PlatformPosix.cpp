// The platform layer on Linux and other POSIX systems. File names are byte
// strings here, so UTF-8 names pass through unchanged.
#ifndef _WIN32

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <locale.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileIO.h"
#include "platform/IoError.h"
#include "platform/LargeMemory.h"
#include "platform/Platform.h"

namespace quarvel {

namespace {

// The error of the last failed system call.
IoError SystemError(IoErrorKind kind, const std::string& path) { return IoError(kind, {path, std::strerror(errno)}); }

}  // namespace

// ---- Files ------------------------------------------------------------------

PathKind KindOfPath(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return PathKind::None;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

bool MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

size_t ReadFileInto(const std::string& path, const std::function<uint8_t*(size_t)>& room) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError(IoErrorKind::CannotOpen, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw IoError(IoErrorKind::NotRegularFile, {path});
  }
  const size_t size = static_cast<size_t>(st.st_size);
  uint8_t* data = nullptr;
  try {
    data = room(size);
  } catch (...) {
    ::close(fd);
    throw;
  }
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      throw SystemError(IoErrorKind::CannotRead, path);
    }
    if (got == 0) break;  // the file shrank meanwhile: keep what is there
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return done;
}

// The file an output is written to before it takes its name. Where the
// system offers it (Linux, O_TMPFILE) the file has no name at all until it is
// complete, so a run killed midway leaves nothing behind; elsewhere it is a
// hidden temporary file beside the target, removed on every error.
class OutputFile::Pending {
 public:
  explicit Pending(const std::string& path) : path_(path) {
    const std::string dir = DirectoryPart(path);
    dir_ = dir.empty() ? std::string(".") : dir;
#ifdef O_TMPFILE
    fd_ = ::open(dir_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
#endif
    temp_ = TempName();
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) throw SystemError(IoErrorKind::CannotCreate, path_);
    // mkstemp makes the file readable by the owner only; give it the usual
    // permissions of a new file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  int Fd() const { return fd_; }

  // Gives the complete file its name, replacing any file of that name.
  void Commit() {
    if (temp_.empty()) Link();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) Fail(IoErrorKind::CannotWrite);
    temp_.clear();
  }

  [[noreturn]] void Fail(IoErrorKind kind) const { throw SystemError(kind, path_); }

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
    Fail(IoErrorKind::CannotWrite);
  }

  std::string path_;
  std::string dir_;
  std::string temp_;  // the temporary name, once the file has one
  int fd_ = -1;
};

OutputFile::OutputFile(const std::string& path) : pending_(std::make_unique<Pending>(path)) {}

OutputFile::~OutputFile() = default;

void OutputFile::Write(std::span<const std::string_view> pieces) {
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
    ssize_t put = ::writev(pending_->Fd(), batch, static_cast<int>(n));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) pending_->Fail(IoErrorKind::CannotWrite);
    size_t left = static_cast<size_t>(put);
    while (next < pieces.size() && left >= pieces[next].size() - done_in_next) {
      left -= pieces[next].size() - done_in_next;
      done_in_next = 0;
      ++next;
    }
    done_in_next += left;
  }
}

void OutputFile::Commit() { pending_->Commit(); }

bool MapWholeFile(const std::string& path, FileMapping& mapping) {
  // A mapping reads the file without copying it into a fresh buffer (whose
  // pages would all have to be faulted in and zeroed first). The file must
  // not shrink while it is mapped.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError(IoErrorKind::CannotOpen, path);
  struct stat st {};
  void* p = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  }
  ::close(fd);
  if (p == MAP_FAILED) return false;
  mapping.data = static_cast<const uint8_t*>(p);
  mapping.size = static_cast<size_t>(st.st_size);
  return true;
}

void UnmapFile(const FileMapping& mapping) {
  if (mapping.data) ::munmap(const_cast<uint8_t*>(mapping.data), mapping.size);
}

// ---- Texts ------------------------------------------------------------------

TextConversion ConvertToUtf8(const TextEncoding& encoding, const uint8_t* in, size_t size, std::vector<char>& out) {
  iconv_t cd = iconv_open("UTF-8", std::string(encoding.name).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {TextFault::UnknownEncoding};
  out.resize(size + size / 2 + 16);
  char* src = reinterpret_cast<char*>(const_cast<uint8_t*>(in));
  size_t src_left = size;
  size_t used = 0;
  while (true) {
    char* dst = out.data() + used;
    size_t dst_left = out.size() - used;
    size_t rc = iconv(cd, src_left ? &src : nullptr, &src_left, &dst, &dst_left);
    used = out.size() - dst_left;
    if (rc != static_cast<size_t>(-1)) {
      if (src_left == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    size_t at = size - src_left;
    iconv_close(cd);
    return {TextFault::InvalidBytes, at};
  }
  iconv_close(cd);
  out.resize(used);
  return {};
}

char SystemDecimalSeparator() {
  // The locale the environment names for numbers (LC_ALL, LC_NUMERIC, LANG),
  // queried without touching the process locale, which stays "C".
  char separator = 0;
  if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    const char* point = nl_langinfo_l(RADIXCHAR, numeric);
    if (point && point[0] != '\0' && point[1] == '\0') separator = point[0];
    freelocale(numeric);
  }
  return separator;
}

// ---- Process ----------------------------------------------------------------

std::vector<std::string> ProgramParameters(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void PrepareConsole() {}

namespace {

struct ThreadCall {
  void (*fn)(void*);
  void* arg;
};

void* ThreadMain(void* arg) {
  auto* call = static_cast<ThreadCall*>(arg);
  call->fn(call->arg);
  return nullptr;
}

}  // namespace

bool RunOnThread(void (*fn)(void*), void* arg, size_t stack_bytes) {
  // std::thread cannot choose its stack size; pthreads can.
  ThreadCall call{fn, arg};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, &ThreadMain, &call) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
}

unsigned RunOnThreads(void (*fn)(void*), void* arg, unsigned count, size_t stack_bytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  ThreadCall call{fn, arg};
  std::vector<pthread_t> threads;
  if (pthread_attr_setstacksize(&attr, stack_bytes) == 0) {
    for (unsigned i = 0; i < count; ++i) {
      pthread_t thread;
      if (pthread_create(&thread, &attr, &ThreadMain, &call) != 0) break;
      threads.push_back(thread);
    }
  }
  pthread_attr_destroy(&attr);
  for (pthread_t thread : threads) pthread_join(thread, nullptr);
  return static_cast<unsigned>(threads.size());
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace {

// Written by the signal handler: lock-free, so the handler may touch it.
std::atomic<bool> interrupt_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) {
  interrupt_requested.store(true, std::memory_order_relaxed);
  // The next Ctrl-C ends the process at once.
  ::signal(SIGINT, SIG_DFL);
}

}  // namespace

void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested() { return interrupt_requested.load(std::memory_order_relaxed); }

uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

void ReturnLargeBuffersToTheSystem() {
#ifdef __GLIBC__
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // The smaller buffers of one file are freed at its end and made again
  // for the next: a heap that gave back its free top at each file (128 KiB
  // and up, by default) had every page of them faulted in anew, a quarter of
  // the CPU time of a folder of small archives. 8 MiB of free top kept per
  // worker's heap costs a few MB at most.
  ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

void AdviseLargePages(void* p, size_t size) {
#ifdef MADV_HUGEPAGE
  ::madvise(p, size, MADV_HUGEPAGE);
#endif
}

void* AllocateAlignedRoom(size_t size) {
  // The system places a mapping on any page: map one large page more and
  // give back what lies before the first border and after the room.
  void* mapped = ::mmap(nullptr, size + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (begin + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  const uintptr_t end = begin + size + kLargePageBytes;
  if (aligned > begin) ::munmap(mapped, aligned - begin);
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  AdviseLargePages(reinterpret_cast<void*>(aligned), size);
  return reinterpret_cast<void*>(aligned);
}

void FreeAlignedRoom(void* p, size_t size) { ::munmap(p, size); }

void PopulatePages(void* p, size_t size) {
#ifdef MADV_POPULATE_WRITE
  // madvise takes whole pages: the pages inside the range only. A system
  // without the request (Linux before 5.14) refuses it, and the pages
  // fault in as they are written.
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + size) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)size;
#endif
}

}  // namespace quarvel

#endif  // !_WIN32
