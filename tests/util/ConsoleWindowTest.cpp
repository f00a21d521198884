// When the program asks for Enter before it exits: only in a console window
// of its own (started from Explorer) and only reading that console's keys.
#include <gtest/gtest.h>

#include "util/ConsoleWindow.h"

namespace quarvel {
namespace {

TEST(ConsoleWindow, WaitsOnlyAloneInItsConsoleAndReadingItsKeys) {
  struct Case {
    const char* how;
    unsigned processes;
    StandardInput input;
    bool hold;
  };
  const Case cases[] = {
      {"double-click or a file dropped on it", 1, StandardInput::kConsole, true},
      {"typed in cmd or PowerShell", 2, StandardInput::kConsole, false},
      {"a batch file run from a console, another program between", 3, StandardInput::kConsole, false},
      {"a script piping into it, in a window of its own", 1, StandardInput::kPipe, false},
      {"input from a file", 1, StandardInput::kFile, false},
      {"input from NUL", 1, StandardInput::kCharDevice, false},
      {"no input handle", 1, StandardInput::kNone, false},
      {"in cmd with input from a pipe", 2, StandardInput::kPipe, false},
      {"no console at all (a detached process)", 0, StandardInput::kNone, false},
      {"no console, input handle says console", 0, StandardInput::kConsole, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(ShouldHoldConsoleWindow(c.processes, c.input), c.hold);
  }
}

}  // namespace
}  // namespace quarvel
