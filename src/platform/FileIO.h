// Writing outputs safely, and file names. (A whole file is read as a
// FileBuffer, FileBuffer.h.)
//
// Outputs are written to a temporary file in the target's directory and
// renamed into place, so a run that fails or is killed leaves no partial file
// and an older file of that name untouched.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// Writes `bytes` to `path` through a temporary file and a rename. Throws
// IoError on failure; the temporary file is removed then.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
inline void WriteFileAtomic(const std::string& path, std::span<const uint8_t> bytes) {
  WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
// The same for a text held in pieces, written one after the other: an output
// assembled out of order needs no copy into one buffer first.
void WriteFileAtomic(const std::string& path, std::span<const std::string_view> pieces);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates one directory level when it does not exist; failure is not reported
// (the write that follows reports it).
void CreateDirectoryOneLevel(const std::string& dir);

// True when both names refer to the same existing file (or to the same path).
bool SameFile(const std::string& a, const std::string& b);

// File-name parts. The directory part is everything up to and including the
// last path separator ("/"; on Windows also "\" and a drive colon, see
// Platform.h); the file-name part is what follows it. The extension is the
// text from the last "." of the file-name part, dot included, or empty.
std::string DirectoryPart(std::string_view path);
std::string FileNamePart(std::string_view path);
std::string ExtensionOf(std::string_view path);
// `dir` ending in a path separator: the system's own is added when it lacks
// one (an empty `dir` stays empty).
std::string WithTrailingSeparator(std::string dir);
// `path` with its extension replaced by `ext` (appended when it has none).
std::string ChangeExtension(std::string_view path, std::string_view ext);

}  // namespace quarvel
