#include "frontend/Run.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "encode/ArchiveOutline.h"
#include "frontend/ConsoleDiagnostics.h"
#include "frontend/Options.h"
#include "frontend/Runs.h"
#include "frontend/Settings.h"
#include "scheme/Scheme.h"
#include "util/Errors.h"
#include "util/FileIO.h"
#include "util/TextPosition.h"
#include "util/XmlCheck.h"
#include "util/XmlText.h"

namespace quarvel {

namespace {

void PrintHelp(Diagnostics& console) {
  for (std::string_view line : HelpLines()) console.Progress(line);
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
  const std::vector<uint8_t> bytes = ReadWholeFile(path, &size);
  // Read as an archive is: the same encodings, the same check of its form.
  std::string text = XmlTextAsUtf8(path, bytes.data(), size);
  auto fault_at = [&](size_t offset, const std::string& what) {
    return IoError(PlaceText(path, PositionOf(text, offset)) + ": " + what);
  };
  if (const std::optional<XmlFault> fault = CheckXml(text, XmlDocumentKind::Scheme))
    throw fault_at(fault->offset, fault->what);
  BlankDoctype(text);
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result)
    throw fault_at(static_cast<size_t>(std::max<ptrdiff_t>(0, result.offset)),
                   std::string("scheme file is not well-formed XML: ") + result.description());
}

int RunProgram(const std::vector<std::string>& params) {
  int code = kExitOk;
  ConsoleDiagnostics console;
  try {
    code = RunSteps(params, console);
  } catch (const RunError& e) {
    console.Error(e.what());
    if (!e.where.empty()) console.Error(e.where);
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
