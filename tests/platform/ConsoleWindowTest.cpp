// When the program asks for Enter before it exits: only in a console window
// of its own (started from Explorer) and only reading that console's keys.
#include <gtest/gtest.h>

#include "platform/ConsoleWindow.h"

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
      {"double-click or a file dropped on it", 1, StandardInput::Console, true},
      {"typed in cmd or PowerShell", 2, StandardInput::Console, false},
      {"a batch file run from a console, another program between", 3, StandardInput::Console, false},
      {"a script piping into it, in a window of its own", 1, StandardInput::Pipe, false},
      {"input from a file", 1, StandardInput::File, false},
      {"input from NUL", 1, StandardInput::CharDevice, false},
      {"no input handle", 1, StandardInput::None, false},
      {"in cmd with input from a pipe", 2, StandardInput::Pipe, false},
      {"no console at all (a detached process)", 0, StandardInput::None, false},
      {"no console, input handle says console", 0, StandardInput::Console, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(ShouldHoldConsoleWindow(c.processes, c.input), c.hold);
  }
}

}  // namespace
}  // namespace quarvel
