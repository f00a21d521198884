// Where the program's messages go.
//
// Library code never prints. Every run is handed a Diagnostics and reports
// through it: errors (those that end the run are thrown as RunError, the
// others reported here while the run goes on), warnings, the log lines of
// "-l" and the progress lines. The front end's sink writes each message as
// one line on the console; tests keep them to look at, fuzz targets drop
// them.
//
// A message is its whole line as the user sees it ("Error: ...",
// "Warning: ...", "XNode [3]"): the formats are irregular (the load's own
// error line has no colon), so the kind does not rewrite the text, it only
// tells what the line is. The words of the program's own errors, file
// errors and warnings stand in the tables of util/Errors.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

enum class MessageKind : uint8_t { Error, Warning, Log, Progress };

// What a message points at in an input: the file, and the line and column
// in it (from 1, columns counting characters) where they are known; a line
// of 0 names the file as a whole. Code that keeps places cheaply keeps byte
// offsets and makes a SourcePlace only for a message.
struct SourcePlace {
  std::string file;
  size_t line = 0;
  size_t column = 0;

  bool operator==(const SourcePlace&) const = default;
};

struct Message {
  MessageKind kind;
  std::string text;
  std::optional<SourcePlace> place;
};

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  virtual void Report(MessageKind kind, std::string_view text, const SourcePlace* place) = 0;

  void Error(std::string_view text, const SourcePlace* place = nullptr) { Report(MessageKind::Error, text, place); }
  void Warning(std::string_view text, const SourcePlace* place = nullptr) {
    Report(MessageKind::Warning, text, place);
  }
  void Log(std::string_view text, const SourcePlace* place = nullptr) { Report(MessageKind::Log, text, place); }
  void Progress(std::string_view text) { Report(MessageKind::Progress, text, nullptr); }
};

// Keeps every message in the order reported.
class CollectedDiagnostics final : public Diagnostics {
 public:
  void Report(MessageKind kind, std::string_view text, const SourcePlace* place) override {
    messages.push_back(Message{kind, std::string(text), place ? std::optional<SourcePlace>(*place) : std::nullopt});
  }
  // The messages as the console shows them: each text and a line end.
  std::string Lines() const {
    std::string lines;
    for (const Message& m : messages) lines.append(m.text).push_back('\n');
    return lines;
  }

  std::vector<Message> messages;
};

// Drops every message (fuzzing, benchmarks).
class SilentDiagnostics final : public Diagnostics {
 public:
  void Report(MessageKind, std::string_view, const SourcePlace*) override {}
};

}  // namespace quarvel
