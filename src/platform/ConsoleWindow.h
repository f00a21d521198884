// Whether the program keeps its console window open before it exits.
//
// A console program started from Explorer, by a double-click or by dropping a
// file on it, gets a console window of its own, and Windows closes that
// window the moment the program ends: the user would never read the last
// lines. Such a program is the only process attached to its console. Started
// from cmd, PowerShell or a batch file, the shell is attached too, and the
// window stays anyway. A program whose standard input is a pipe, a file or
// the NUL device is being driven by a script and must never wait for a key.
#pragma once

namespace quarvel {

// What the program's standard input is.
enum class StandardInput {
  Console,     // a console's keyboard
  CharDevice,  // another character device, such as NUL
  Pipe,
  File,
  None,  // no standard input at all
};

// True when the program should ask for Enter before it exits: it is the only
// process attached to its console (`console_processes`, 0 without a console)
// and reads from that console's keyboard.
constexpr bool ShouldHoldConsoleWindow(unsigned console_processes, StandardInput input) {
  return console_processes == 1 && input == StandardInput::Console;
}

}  // namespace quarvel
