/*
 * Writes outputs through OutputFile, answers questions about paths through KindOfPath, and cuts
 * path strings into parts. The name functions work on the text alone and never touch the disk;
 * they all rest on FileNameStart, so they agree on where a file name begins.
 */
#include "platform/FileIO.h"

#include <filesystem>

#include "platform/Platform.h"

namespace quarvel {

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  WriteFileAtomic(path, std::span<const std::string_view>(&bytes, 1));
}

void WriteFileAtomic(const std::string& path, std::span<const std::string_view> pieces) {
  // Commit comes last, so an exception from Write leaves before the target is replaced.
  OutputFile file(path);
  file.Write(pieces);
  file.Commit();
}

bool FileExists(const std::string& path) { return KindOfPath(path) == PathKind::File; }

bool DirectoryExists(const std::string& path) { return KindOfPath(path) == PathKind::Directory; }

void CreateDirectoryOneLevel(const std::string& dir) {
  // An empty `dir` is what DirectoryPart gives for a bare file name: there is nothing to create.
  if (dir.empty() || DirectoryExists(dir)) return;
  MakeDirectory(dir);
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::filesystem::path pa = PathFromUtf8(a), pb = PathFromUtf8(b);
  std::error_code ec;
  if (std::filesystem::equivalent(pa, pb, ec) && !ec) return true;
  // Names that do not exist yet cannot be equivalent, so their normalised paths are compared:
  // "out/./a.xml" matches "out/a.xml".
  auto ca = std::filesystem::weakly_canonical(pa, ec);
  auto cb = std::filesystem::weakly_canonical(pb, ec);
  return !ec && ca == cb;
}

namespace {

// Where the file-name part of `path` begins.
size_t FileNameStart(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !EndsDirectoryPart(path[i - 1])) --i;
  return i;
}

}  // namespace

std::string DirectoryPart(std::string_view path) { return std::string(path.substr(0, FileNameStart(path))); }

std::string FileNamePart(std::string_view path) { return std::string(path.substr(FileNameStart(path))); }

std::string WithTrailingSeparator(std::string dir) {
  if (!dir.empty() && !IsPathSeparator(dir.back())) dir += kPathSeparator;
  return dir;
}

std::string ExtensionOf(std::string_view path) {
  std::string name = FileNamePart(path);
  // Searching the name part alone keeps a directory's dot out: "v1.2/readme" has no extension.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeExtension(std::string_view path, std::string_view ext) {
  std::string ext_now = ExtensionOf(path);
  std::string out(path.substr(0, path.size() - ext_now.size()));
  out += ext;
  return out;
}

}  // namespace quarvel
