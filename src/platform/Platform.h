// What differs between Windows and the POSIX systems, in one place.
//
// Everything above this layer holds file names and texts as UTF-8 and splits
// paths with the functions here. PlatformPosix.cpp implements it with the
// POSIX calls (file names are bytes there); PlatformWindows.cpp with the wide
// Windows API, converting each UTF-8 name to UTF-16 at the call, so names
// outside the user's code page work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// ---- Path names -------------------------------------------------------------

#ifdef _WIN32
// Windows accepts both "\" and "/" between path components, and a drive
// colon ends the directory part of a name such as "C:level.xom".
inline constexpr char kPathSeparator = '\\';
inline constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
inline constexpr bool EndsDirectoryPart(char c) { return IsPathSeparator(c) || c == ':'; }
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool IsPathSeparator(char c) { return c == '/'; }
inline constexpr bool EndsDirectoryPart(char c) { return c == '/'; }
#endif

// A std::filesystem path for a UTF-8 name (std::string would be taken in the
// user's code page on Windows).
inline std::filesystem::path PathFromUtf8(std::string_view name) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

// ---- Files ------------------------------------------------------------------
// Failures throw IoError (IoError.h) with the system's own words.

enum class PathKind { None, File, Directory };
PathKind KindOfPath(const std::string& path);
// One directory level; returns false when it could not be made.
bool MakeDirectory(const std::string& path);

// Reads the whole regular file into the memory that `room(size)` returns for
// the file's size in bytes, and returns the number of bytes read (fewer when
// the file shrank meanwhile).
size_t ReadFileInto(const std::string& path, const std::function<uint8_t*(size_t)>& room);

// An output file being written. Its bytes go into a file of its own in the
// target's directory, which takes the target's name only at Commit (replacing
// any file of that name) and is gone on every failure: when the object goes
// without Commit, or when the run is killed.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Appends `pieces`, one after the other.
  void Write(std::span<const std::string_view> pieces);
  void Commit();

 private:
  class Pending;
  std::unique_ptr<Pending> pending_;
};

// A private read-only mapping of a whole file. Returns false, having opened
// nothing, for a file that cannot be mapped (an empty one, for instance);
// throws IoError when the file cannot be opened at all.
struct FileMapping {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
bool MapWholeFile(const std::string& path, FileMapping& mapping);
void UnmapFile(const FileMapping& mapping);

// ---- Texts ------------------------------------------------------------------

// An encoding as the system's conversion knows it: iconv (POSIX systems)
// by its name, Windows by its code page (0 when it has none).
struct TextEncoding {
  std::string_view name;
  uint32_t code_page = 0;
};

// Why a conversion failed, if it did; the caller words it.
enum class TextFault : uint8_t { None, UnknownEncoding, TooLarge, InvalidBytes };
struct TextConversion {
  TextFault fault = TextFault::None;
  size_t invalid_at = 0;  // InvalidBytes: the offset of the first byte that is not valid text
};

// Converts `size` bytes of text in `encoding` to UTF-8 into `out`: a fault
// for an encoding the system does not know, a text too large for the
// system's conversion, and bytes that are not valid text in the encoding.
TextConversion ConvertToUtf8(const TextEncoding& encoding, const uint8_t* in, size_t size, std::vector<char>& out);

// The decimal separator of the user's number format, or 0 when the system
// names none.
char SystemDecimalSeparator();

// ---- Process ----------------------------------------------------------------

// The program's parameters (without the program name) in UTF-8. On Windows
// they are taken from the wide command line, not from `argv`, whose texts are
// in the user's code page.
std::vector<std::string> ProgramParameters(int argc, char** argv);
// Console lines are UTF-8 and end in LF alone on every system.
void PrepareConsole();

#ifdef _WIN32
// Called when the run is over: when the program has a console window of its
// own (see ConsoleWindow.h), prints "Press Enter to close." and waits for
// Enter, so the window does not vanish with the last messages.
void HoldOwnConsoleWindow();
#endif

// Runs fn(arg) on a new thread with `stack_bytes` of stack reserved (address
// space; pages are committed as they are used) and waits for it. Returns
// false, without running fn, when no such thread can be made.
bool RunOnThread(void (*fn)(void*), void* arg, size_t stack_bytes);
// Runs fn(arg) on `count` new threads at once, each with `stack_bytes` of
// stack, and waits for all of them. Returns the number started (fn runs that
// many times; the caller does the rest of the work itself).
unsigned RunOnThreads(void (*fn)(void*), void* arg, unsigned count, size_t stack_bytes);

// Whether standard output is a terminal (a console window), not a pipe or a
// file.
bool StandardOutputIsTerminal();

// From this call on, the first Ctrl-C (or Ctrl-Break) does not end the
// process but only sets the flag InterruptRequested reads; a second one ends
// it as usual. The flag is the one piece of state a signal can reach, hence
// process-wide.
void CatchInterrupt();
bool InterruptRequested();

// The machine's physical memory in bytes, or 0 when unknown.
uint64_t PhysicalMemoryBytes();
// Asks for large pages behind [p, p + size) where the system offers that.
void AdviseLargePages(void* p, size_t size);
// Makes the pages of [p, p + size) present and writable, as the first write
// to each would, without changing a byte of them; does nothing where the
// system offers no such request.
void PopulatePages(void* p, size_t size);
// For a process that converts file after file on several threads: buffers
// of 4 MiB and more are given back to the system when freed. glibc's malloc
// otherwise raises its threshold for that after the first large free, serves
// later large buffers from the threads' heaps, and the heaps, fragmented by
// what each file leaves, grew with the number of files (measured: 44 MB
// after 500 files on 2 workers against 31 MB, and 26 MB for one file). The
// smaller buffers' memory is kept from file to file. A setting of the
// allocator, made once before the threads start.
void ReturnLargeBuffersToTheSystem();

}  // namespace quarvel
