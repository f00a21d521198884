// The console: every message of the program is one line on standard output,
// or on standard error when standard output carries the archive ("-out -").
// (An error no rule handles goes to standard error, from RunProgram.)
#pragma once

#include <cstdio>
#include <string_view>

#include "util/Diagnostics.h"

namespace quarvel {

class ConsoleDiagnostics final : public Diagnostics {
 public:
  explicit ConsoleDiagnostics(std::FILE* out = stdout) : out_(out) {}
  void Report(MessageKind, std::string_view text, const SourcePlace*) override {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
  }

 private:
  std::FILE* out_;
};

}  // namespace quarvel
