#include "frontend/FileSearch.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/AsciiText.h"
#include "platform/FileIO.h"
#include "platform/Platform.h"

namespace quarvel {

namespace fs = std::filesystem;

namespace {

std::string Utf8Of(const fs::path& p) {
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

#ifdef _WIN32
constexpr bool kNamesIgnoreCase = true;
#else
constexpr bool kNamesIgnoreCase = false;
#endif

char Folded(char c) { return kNamesIgnoreCase ? LowerAsciiChar(c) : c; }

// The path components of `text`, split at the system's separators.
std::vector<std::string> Components(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsPathSeparator(text[i])) continue;
    parts.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

bool IsRegularFile(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_regular_file(ec);
}

// A folder to descend into: a real one, not a link to one.
bool IsRealDirectory(const fs::directory_entry& e) {
  std::error_code ec;
  return e.is_directory(ec) && !e.is_symlink(ec);
}

// Matches the components of a pattern from `at` on below `dir` (a folder's
// name as given, ending in a separator or empty); `relative` is the path
// below the pattern's base so far.
class Matcher {
 public:
  Matcher(std::vector<std::string> parts, std::string base) : parts_(std::move(parts)), base_(std::move(base)) {}

  std::vector<FoundFile> Run() {
    Visit(0, "");
    std::sort(found_.begin(), found_.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.relative < b.relative; });
    found_.erase(std::unique(found_.begin(), found_.end(),
                             [](const FoundFile& a, const FoundFile& b) { return a.relative == b.relative; }),
                 found_.end());
    return std::move(found_);
  }

 private:
  void Visit(size_t at, const std::string& relative) {
    const std::string dir = base_ + relative;
    const fs::path where = PathFromUtf8(dir.empty() ? std::string(".") : dir);
    const bool last = at + 1 == parts_.size();
    const std::string& part = parts_[at];
    std::error_code ec;
    if (part == "**") {
      // None of the levels, then each real folder below, keeping "**".
      if (!last) Visit(at + 1, relative);
      for (const fs::directory_entry& e : fs::directory_iterator(where, ec)) {
        if (IsRealDirectory(e)) Visit(at, relative + Utf8Of(e.path().filename()) + kPathSeparator);
        else if (last && IsRegularFile(e)) found_.push_back({base_, relative + Utf8Of(e.path().filename())});
      }
      return;
    }
    for (const fs::directory_entry& e : fs::directory_iterator(where, ec)) {
      const std::string name = Utf8Of(e.path().filename());
      if (!MatchesComponent(part, name)) continue;
      if (last) {
        if (IsRegularFile(e)) found_.push_back({base_, relative + name});
      } else if (IsRealDirectory(e) || parts_[at + 1] != "**") {
        std::error_code dir_ec;
        if (e.is_directory(dir_ec)) Visit(at + 1, relative + name + kPathSeparator);
      }
    }
  }

  std::vector<std::string> parts_;
  std::string base_;
  std::vector<FoundFile> found_;
};

}  // namespace

bool IsWildcardPattern(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool MatchesComponent(std::string_view pattern, std::string_view name) {
  // The classic backtracking match: on a mismatch after a "*", that star
  // takes one more character. Linear in practice, never exponential.
  size_t p = 0, n = 0, star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<FoundFile> XomFilesUnder(const std::string& dir) {
  const std::string base = WithTrailingSeparator(dir);
  std::vector<FoundFile> found;
  std::error_code ec;
  fs::recursive_directory_iterator it(PathFromUtf8(dir), fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!IsRegularFile(*it)) continue;
    const std::string relative = Utf8Of(it->path().lexically_relative(PathFromUtf8(dir)).make_preferred());
    if (AsciiLower(ExtensionOf(relative)) == ".xom") found.push_back({base, relative});
  }
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.relative < b.relative; });
  return found;
}

std::vector<FoundFile> FilesMatching(const std::string& pattern) {
  std::vector<std::string> parts = Components(pattern);
  // The base: the components before the first wildcard, kept as written
  // (a leading empty component is the root of an absolute path).
  size_t first_wild = 0;
  while (first_wild < parts.size() && !IsWildcardPattern(parts[first_wild])) ++first_wild;
  std::string base;
  for (size_t i = 0; i < first_wild; ++i) base += parts[i] + kPathSeparator;
  if (first_wild == parts.size()) return {};  // no wildcard: not a pattern
  parts.erase(parts.begin(), parts.begin() + static_cast<ptrdiff_t>(first_wild));
  // Empty components ("a//*") say nothing.
  std::erase_if(parts, [](const std::string& p) { return p.empty(); });
  if (parts.empty()) return {};
  return Matcher(std::move(parts), std::move(base)).Run();
}

}  // namespace quarvel
