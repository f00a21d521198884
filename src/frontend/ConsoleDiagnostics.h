// The console: every message of the program is one line on standard output.
// (Only an error no rule handles goes to standard error, from RunProgram.)
#pragma once

#include <cstdio>
#include <string_view>

#include "util/Diagnostics.h"

namespace quarvel {

class ConsoleDiagnostics final : public Diagnostics {
 public:
  void Report(MessageKind, std::string_view text, const SourcePlace*) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
};

}  // namespace quarvel
