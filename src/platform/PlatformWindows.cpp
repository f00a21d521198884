// The platform layer on Windows. Names and texts are UTF-8 inside the
// program and UTF-16 at the system's wide ("W") calls, so file names in any
// script work whatever the user's code page is.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they build on.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/ConsoleWindow.h"
#include "platform/FileIO.h"
#include "platform/IoError.h"
#include "platform/LargeMemory.h"
#include "platform/Platform.h"

namespace quarvel {

namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int length = static_cast<int>(std::min<size_t>(utf8.size(), INT_MAX));
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), n);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(std::min<size_t>(wide.size(), INT_MAX));
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// A file name for the wide calls. Names too long for the classic limit are
// made absolute and given the "\\?\" prefix that lifts it.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = Wide(path);
  if (wide.size() < 240 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (written == 0 || written >= n) return wide;
  full.resize(written);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n && buffer ? Utf8(std::wstring_view(buffer, n)) : "system error " + std::to_string(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}

// The error of the last failed system call; call it before anything else
// can change the thread's last error.
IoError SystemError(IoErrorKind kind, const std::string& path) {
  const DWORD code = GetLastError();
  return IoError(kind, {path, ErrorText(code)});
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }
  bool Close() {
    if (!Valid()) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// Opens an existing file for reading; others may read, write, rename or
// delete it meanwhile, as on POSIX systems.
HANDLE OpenForReading(const std::string& path) {
  return CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// The size of an open regular file, or false for anything else.
bool RegularFileSize(HANDLE file, uint64_t& size) {
  LARGE_INTEGER li;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &li)) return false;
  size = static_cast<uint64_t>(li.QuadPart);
  return true;
}

// Largest single ReadFile or WriteFile (its length is 32 bits).
constexpr size_t kMaxTransfer = size_t{1} << 30;

}  // namespace

// ---- Files ------------------------------------------------------------------

PathKind KindOfPath(const std::string& path) {
  if (path.empty()) return PathKind::None;
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::None;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::File;
}

bool MakeDirectory(const std::string& path) { return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0; }

size_t ReadFileInto(const std::string& path, const std::function<uint8_t*(size_t)>& room) {
  Handle file(OpenForReading(path));
  if (!file.Valid()) throw SystemError(IoErrorKind::CannotOpen, path);
  uint64_t file_size = 0;
  if (!RegularFileSize(file.Get(), file_size) || file_size > SIZE_MAX - 1)
    throw IoError(IoErrorKind::NotRegularFile, {path});
  const size_t size = static_cast<size_t>(file_size);
  uint8_t* data = room(size);
  size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
    if (!ReadFile(file.Get(), data + done, want, &got, nullptr)) throw SystemError(IoErrorKind::CannotRead, path);
    if (got == 0) break;  // the file shrank meanwhile: keep what is there
    done += got;
  }
  return done;
}

// The file an output is written to before it takes its name: a new file
// beside the target, marked for deletion from the start, so that it vanishes
// when the run fails or is killed. Only the complete file loses the mark and
// is renamed over the target.
class OutputFile::Pending {
 public:
  explicit Pending(const std::string& path) : path_(path) {
    const std::string stem = DirectoryPart(path) + "." + FileNamePart(path) + ".tmp-" +
                             std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned attempt = 0; attempt < 100 && !file_.Valid(); ++attempt) {
      temp_ = WidePath(stem + std::to_string(attempt));
      file_.Reset(CreateFileW(temp_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file_.Valid() && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (!file_.Valid()) throw SystemError(IoErrorKind::CannotCreate, path_);
    SetDeleteOnClose(true);
  }
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  ~Pending() {
    // Still marked for deletion unless committed; without the mark (a system
    // that refused it) the name is removed here.
    if (file_.Valid()) {
      SetDeleteOnClose(true);
      file_.Close();
    }
    if (!committed_ && !marked_) DeleteFileW(temp_.c_str());
  }

  void Write(const char* data, size_t size) {
    while (size > 0) {
      DWORD put = 0;
      const DWORD want = static_cast<DWORD>(std::min(size, kMaxTransfer));
      if (!WriteFile(file_.Get(), data, want, &put, nullptr) || put == 0) Fail(IoErrorKind::CannotWrite);
      data += put;
      size -= put;
    }
  }

  // Gives the complete file its name, replacing any file of that name.
  void Commit() {
    SetDeleteOnClose(false);
    if (marked_ || !file_.Close()) Fail(IoErrorKind::CannotWrite);
    if (!MoveFileExW(temp_.c_str(), WidePath(path_).c_str(), MOVEFILE_REPLACE_EXISTING))
      Fail(IoErrorKind::CannotWrite);
    committed_ = true;
  }

  [[noreturn]] void Fail(IoErrorKind kind) const { throw SystemError(kind, path_); }

 private:
  void SetDeleteOnClose(bool remove) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = remove ? TRUE : FALSE;
    if (SetFileInformationByHandle(file_.Get(), FileDispositionInfo, &info, sizeof info)) marked_ = remove;
  }

  std::string path_;
  std::wstring temp_;
  Handle file_;
  bool marked_ = false;
  bool committed_ = false;
};

OutputFile::OutputFile(const std::string& path) : pending_(std::make_unique<Pending>(path)) {}

OutputFile::~OutputFile() = default;

void OutputFile::Write(std::span<const std::string_view> pieces) {
  // Small pieces are gathered into one buffer and written together; large
  // ones go straight from where they are.
  constexpr size_t kGather = size_t{1} << 20;
  std::string gathered;
  auto flush = [&] {
    pending_->Write(gathered.data(), gathered.size());
    gathered.clear();
  };
  for (std::string_view piece : pieces) {
    if (piece.size() >= kGather / 4) {
      flush();  // what was gathered comes first
      pending_->Write(piece.data(), piece.size());
      continue;
    }
    if (gathered.size() + piece.size() > kGather) flush();
    gathered.append(piece);
  }
  flush();
}

void OutputFile::Commit() { pending_->Commit(); }

bool MapWholeFile(const std::string& path, FileMapping& mapping) {
  Handle file(OpenForReading(path));
  if (!file.Valid()) throw SystemError(IoErrorKind::CannotOpen, path);
  uint64_t size = 0;
  if (!RegularFileSize(file.Get(), size) || size == 0 || size > SIZE_MAX) return false;
  Handle section(CreateFileMappingW(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!section.Valid()) return false;
  void* view = MapViewOfFile(section.Get(), FILE_MAP_READ, 0, 0, 0);
  if (!view) return false;
  mapping.data = static_cast<const uint8_t*>(view);
  mapping.size = static_cast<size_t>(size);
  return true;
}

void UnmapFile(const FileMapping& mapping) {
  if (mapping.data) UnmapViewOfFile(mapping.data);
}

// ---- Texts ------------------------------------------------------------------

namespace {

// Code pages whose conversion takes no MB_ERR_INVALID_CHARS.
bool TakesNoErrorFlag(UINT cp) { return cp == 42 || (cp >= 50220 && cp <= 50229) || (cp >= 57002 && cp <= 57011); }

// Where the first invalid character of `in` stands, found character by
// character (lead bytes of two-byte code pages take their trail byte along).
size_t FirstInvalidByte(UINT cp, const uint8_t* in, size_t size) {
  size_t at = 0;
  while (at < size) {
    const size_t length = IsDBCSLeadByteEx(cp, in[at]) && at + 1 < size ? 2 : 1;
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in + at),
                            static_cast<int>(length), nullptr, 0) == 0)
      return at;
    at += length;
  }
  return 0;
}

}  // namespace

TextConversion ConvertToUtf8(const TextEncoding& encoding, const uint8_t* in, size_t size, std::vector<char>& out) {
  out.clear();
  const UINT cp = encoding.code_page;
  if (cp == 0 || !IsValidCodePage(cp)) return {TextFault::UnknownEncoding};
  if (size == 0) return {};
  if (size > INT_MAX) return {TextFault::TooLarge};
  const DWORD flags = TakesNoErrorFlag(cp) ? 0 : MB_ERR_INVALID_CHARS;
  const char* bytes = reinterpret_cast<const char*>(in);
  const int length = static_cast<int>(size);
  const int wide_length = MultiByteToWideChar(cp, flags, bytes, length, nullptr, 0);
  if (wide_length == 0) return {TextFault::InvalidBytes, FirstInvalidByte(cp, in, size)};
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(cp, flags, bytes, length, wide.data(), wide_length);
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, out.data(), n, nullptr, nullptr);
  return {};
}

char SystemDecimalSeparator() {
  // The user's regional settings; the count includes the terminating zero.
  wchar_t separator[8] = {};
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8);
  if (n == 2 && separator[0] > 0 && separator[0] < 0x80) return static_cast<char>(separator[0]);
  return 0;
}

// ---- Process ----------------------------------------------------------------

std::vector<std::string> ProgramParameters(int argc, char** argv) {
  std::vector<std::string> params;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (int i = 1; i < count; ++i) params.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return params;
}

void PrepareConsole() {
  // UTF-8 lines, shown as such in a console window; LF alone as everywhere
  // else (the C run-time would otherwise write CR LF).
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

namespace {

StandardInput KindOfStandardInput() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return StandardInput::None;
  // Only a console answers GetConsoleMode; NUL is a character device too.
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) return StandardInput::Console;
  switch (GetFileType(in)) {
    case FILE_TYPE_CHAR:
      return StandardInput::CharDevice;
    case FILE_TYPE_PIPE:
      return StandardInput::Pipe;
    case FILE_TYPE_DISK:
      return StandardInput::File;
    default:
      return StandardInput::None;
  }
}

}  // namespace

void HoldOwnConsoleWindow() {
  // The count of attached processes comes back even when the list does not
  // fit; 0 means the process has no console.
  DWORD ids[4];
  const DWORD attached = GetConsoleProcessList(ids, 4);
  if (!ShouldHoldConsoleWindow(attached, KindOfStandardInput())) return;
  std::fflush(stderr);
  std::fputs("Press Enter to close.\n", stdout);
  std::fflush(stdout);
  // The console is in line mode: the read returns once Enter is pressed.
  wchar_t line[64];
  DWORD got = 0;
  ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), line, 64, &got, nullptr);
}

namespace {

struct ThreadCall {
  void (*fn)(void*);
  void* arg;
};

DWORD WINAPI ThreadMain(void* arg) {
  auto* call = static_cast<ThreadCall*>(arg);
  call->fn(call->arg);
  return 0;
}

}  // namespace

bool RunOnThread(void (*fn)(void*), void* arg, size_t stack_bytes) {
  // The stack is reserved, not committed: pages are backed as it grows.
  ThreadCall call{fn, arg};
  HANDLE thread = CreateThread(nullptr, stack_bytes, &ThreadMain, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

unsigned RunOnThreads(void (*fn)(void*), void* arg, unsigned count, size_t stack_bytes) {
  ThreadCall call{fn, arg};
  std::vector<HANDLE> threads;
  for (unsigned i = 0; i < count; ++i) {
    HANDLE thread = CreateThread(nullptr, stack_bytes, &ThreadMain, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) break;
    threads.push_back(thread);
  }
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  return static_cast<unsigned>(threads.size());
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

namespace {

std::atomic<bool> interrupt_requested{false};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second one ends the process as usual.
  if (interrupt_requested.exchange(true)) return FALSE;
  return TRUE;
}

}  // namespace

void CatchInterrupt() { SetConsoleCtrlHandler(&OnConsoleControl, TRUE); }

bool InterruptRequested() { return interrupt_requested.load(std::memory_order_relaxed); }

uint64_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

void ReturnLargeBuffersToTheSystem() {
  // The Windows heap returns large blocks by itself.
}

void AdviseLargePages(void*, size_t) {
  // Large pages on Windows need a privilege that ordinary users lack.
}

void* AllocateAlignedRoom(size_t size) {
  // Without large pages the alignment buys nothing: committed pages, zero
  // until written, as the heap would give them.
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeAlignedRoom(void* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }

void PopulatePages(void*, size_t) {
  // Pages fault in as they are written.
}

}  // namespace quarvel

#endif  // _WIN32
