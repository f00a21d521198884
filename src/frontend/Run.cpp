#include "frontend/Run.h"

#include <cstdio>
#include <exception>

#include "frontend/ConsoleDiagnostics.h"
#include "frontend/Options.h"
#include "frontend/Runs.h"
#include "frontend/Settings.h"
#include "scheme/Scheme.h"
#include "util/Errors.h"
#include "util/FileIO.h"

namespace quarvel {

namespace {

void PrintHelp(Diagnostics& console) {
  for (std::string_view line : HelpLines()) console.Progress(line);
}

// Line and column (both from 1) of byte `offset` in UTF-8 text, as an editor
// shows them: the column counts characters, not bytes, and a byte-order mark
// is not a character.
void LineAndColumn(const std::vector<uint8_t>& bytes, size_t offset, size_t& line, size_t& column) {
  line = 1;
  column = 1;
  if (offset > bytes.size()) offset = bytes.size();
  size_t start = 0;
  if (offset >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
  for (size_t i = start; i < offset; ++i) {
    uint8_t b = bytes[i];
    if (b == '\n') {
      ++line;
      column = 1;
    } else if ((b & 0xC0) != 0x80) {  // not a continuation byte
      ++column;
    }
  }
}

void PrintGameLine(const std::string& game_name, Diagnostics& console) {
  if (game_name.empty())
    console.Progress("Xgame not found.");
  else
    console.Progress("Xgame = " + game_name);
}

// Everything after the parameters are read: help, the checks of the input
// and the scheme, the scheme load and the game flags, and the one run.
int RunSteps(const std::vector<std::string>& params, Diagnostics& console) {
  Settings settings = ParseCommandLine(params);
  if (settings.InputFileName.empty() || settings.ShowHelp) PrintHelp(console);
  if (!FileExists(settings.InputFileName)) {
    // Help asked for is a complete run; a missing input otherwise is an error.
    if (settings.ShowHelp) return kExitOk;
    console.Error("File not found");
    return kExitReported;
  }
  if (!FileExists(settings.SchemeFileName)) {
    console.Error("Scheme file not found");
    return kExitReported;
  }

  // The scheme document lives until the run returns; the Scheme and the runs
  // hold nodes into it.
  pugi::xml_document scheme_document;
  LoadSchemeDocument(settings.SchemeFileName, scheme_document);
  pugi::xml_node scheme_root = scheme_document.document_element();
  settings.GameName = scheme_root.attribute("Xgame").value();
  settings.Dialect = GameFromCode(settings.GameName);
  PrintGameLine(settings.GameName, console);

  int code = kExitOk;
  switch (ChooseRun(settings)) {
    case RunKind::None:
      break;
    case RunKind::GuidExport:
      RunGuidExport(settings, console);
      break;
    case RunKind::XomToXml: {
      Scheme scheme(scheme_root);
      code = RunXomToXml(settings, scheme, console);
      break;
    }
    case RunKind::XmlToXom: {
      Scheme scheme(scheme_root);
      RunXmlToXom(settings, scheme, console);
      break;
    }
  }
  return code;
}

void ReportUnhandled(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", what);
}

}  // namespace

void LoadSchemeDocument(const std::string& path, pugi::xml_document& doc) {
  size_t size = 0;
  std::vector<uint8_t> bytes = ReadWholeFile(path, &size);
  pugi::xml_parse_result result = doc.load_buffer(bytes.data(), size, pugi::parse_default, pugi::encoding_auto);
  if (result) return;
  size_t line = 0, column = 0;
  LineAndColumn(bytes, result.offset < 0 ? 0 : static_cast<size_t>(result.offset), line, column);
  throw IoError(path + ":" + std::to_string(line) + ":" + std::to_string(column) +
                ": scheme file is not well-formed XML: " + result.description());
}

int RunProgram(const std::vector<std::string>& params) {
  int code = kExitOk;
  ConsoleDiagnostics console;
  try {
    code = RunSteps(params, console);
  } catch (const RunError& e) {
    console.Error(e.what());
    code = kExitReported;
  } catch (const std::exception& e) {
    ReportUnhandled(e.what());
    code = kExitUnhandled;
  } catch (...) {
    ReportUnhandled("unknown error");
    code = kExitUnhandled;
  }
  std::fflush(stdout);
  return code;
}

}  // namespace quarvel
