// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes out of scope.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace quarvel::test {

class TempDir {
 public:
  TempDir() {
    // A name no other directory has: created here, so a clash shows as a
    // directory that already exists, and the next name is tried.
    static std::mt19937_64 random(std::random_device{}() ^
                                  static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      char name[32];
      std::snprintf(name, sizeof name, "quarvel-test-%016llx", static_cast<unsigned long long>(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(base / name, ec)) path_ = Utf8((base / name).u8string());
    }
    if (path_.empty()) throw std::runtime_error("TempDir: cannot create a directory in " + base.string());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(PathFromUtf8(path_), ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // `name` inside the directory.
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Write(std::string_view name, std::string_view text) const {
    std::ofstream f(PathFromUtf8(*this / name), std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!f) throw std::runtime_error("TempDir: cannot write " + std::string(name));
  }
  // The file's bytes; empty when it cannot be read.
  std::string Read(std::string_view name) const {
    std::ifstream f(PathFromUtf8(*this / name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  bool Exists(std::string_view name) const { return std::filesystem::exists(PathFromUtf8(*this / name)); }

 private:
  static std::string Utf8(const std::u8string& s) { return std::string(s.begin(), s.end()); }

  std::string path_;
};

}  // namespace quarvel::test
