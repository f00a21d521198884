// Finding the files a folder or a wildcard pattern names.
//
// Patterns are expanded here, on every system: cmd and PowerShell pass "*"
// and "?" on unchanged, and a POSIX shell does so when the pattern is quoted.
// "*" stands for any run of characters within one path component, "?" for
// one character, and a component that is exactly "**" for any number of
// directory levels, none included. Letter case matters where the file system
// says so: on Windows it is ignored, elsewhere it counts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// A file found, as `base` (the folder or the pattern's part before its first
// wildcard, as given, ending in a separator or empty) followed by `relative`,
// its path below that folder.
struct FoundFile {
  std::string base;
  std::string relative;
  std::string Path() const { return base + relative; }
};

// True when `text` holds "*" or "?".
bool IsWildcardPattern(std::string_view text);

// Every regular file whose extension is ".xom" (any case) under the folder
// `dir`, at any depth, sorted by relative path. Links to folders are not
// followed, so a loop of links cannot make the walk endless.
std::vector<FoundFile> XomFilesUnder(const std::string& dir);

// Every regular file that `pattern` matches, sorted by relative path.
std::vector<FoundFile> FilesMatching(const std::string& pattern);

// Whether `name` (one path component) matches `pattern` ("*" and "?").
bool MatchesComponent(std::string_view pattern, std::string_view name);

}  // namespace quarvel
