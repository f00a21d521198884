#include "frontend/Run.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "frontend/Batch.h"
#include "frontend/ConsoleDiagnostics.h"
#include "frontend/Options.h"
#include "frontend/Runs.h"
#include "frontend/Settings.h"
#include "scheme/Scheme.h"
#include "util/Errors.h"
#include "platform/FileBuffer.h"
#include "platform/FileIO.h"
#include "frontend/FileSearch.h"
#include "util/TextPosition.h"
#include "xml/XmlCheck.h"
#include "xml/XmlMarkup.h"
#include "xml/XmlText.h"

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

// A lone input that is a folder, or a pattern that names no file of its
// own, is a batch as much as several inputs are.
bool IsBatch(const Settings& settings) {
  if (settings.Inputs.size() != 1) return settings.Inputs.size() > 1;
  const std::string& path = settings.Inputs.front().path;
  return DirectoryExists(path) || (IsWildcardPattern(path) && !FileExists(path));
}

// Everything after the parameters are read: help, the checks of the input
// and the scheme, the scheme load and the game flags, and the one run.
int RunSteps(Settings& settings, Diagnostics& console) {
  if (settings.InputFileName.empty() || settings.ShowHelp) PrintHelp(console);
  if (!settings.BadWorkers.empty())
    throw RunError(ErrorKind::BadWorkerCount, {settings.BadWorkers});
  if (IsBatch(settings)) {
    if (settings.OutputToStdout) throw RunError(ErrorKind::StdoutNeedsOneXom);
    return RunBatch(settings, console);
  }
  if (!FileExists(settings.InputFileName)) {
    // Help asked for is a complete run; a missing input otherwise is an error.
    if (settings.ShowHelp) return kExitOk;
    console.Error(ErrorText(ErrorKind::InputNotFound));
    return kExitReported;
  }
  const RunKind kind = ChooseRun(settings);
  if (kind == RunKind::None) throw RunError(ErrorKind::UnknownExtension, {settings.InputFileName});
  if (settings.OutputToStdout && kind != RunKind::XomToXml) throw RunError(ErrorKind::StdoutNeedsOneXom);

  // The scheme document lives until the run returns; the Scheme and the runs
  // hold nodes into it.
  pugi::xml_document scheme_document;
  const pugi::xml_node scheme_root = StartScheme(settings, scheme_document, console);
  const Scheme scheme(scheme_root);
  return RunOne(settings, scheme, console);
}

void ReportUnhandled(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", what);
}

}  // namespace

void LoadSchemeDocument(const std::string& path, pugi::xml_document& doc) {
  const FileBuffer bytes = FileBuffer::Read(path);
  // Read as an archive is: the same encodings, the same check of its form.
  std::string text = XmlTextAsUtf8(path, bytes.data(), bytes.size());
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

pugi::xml_node StartScheme(Settings& settings, pugi::xml_document& document, Diagnostics& console) {
  if (!FileExists(settings.SchemeFileName)) throw RunError(ErrorKind::SchemeNotFound);
  LoadSchemeDocument(settings.SchemeFileName, document);
  const pugi::xml_node root = document.document_element();
  settings.GameName = root.attribute("Xgame").value();
  settings.Dialect = GameFromCode(settings.GameName);
  PrintGameLine(settings.GameName, console);
  return root;
}

int RunOne(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics, RunFacts* facts) {
  switch (ChooseRun(settings)) {
    case RunKind::None:
      throw RunError(ErrorKind::UnknownExtension, {settings.InputFileName});
    case RunKind::GuidExport:
      RunGuidExport(settings, diagnostics);
      return kExitOk;
    case RunKind::XomToXml:
      return RunXomToXml(settings, scheme, diagnostics, facts);
    case RunKind::XmlToXom:
      RunXmlToXom(settings, scheme, diagnostics);
      return kExitOk;
  }
  return kExitOk;
}

int RunProgram(const std::vector<std::string>& params) {
  int code = kExitOk;
  Settings settings = ParseCommandLine(params);
  // "-out -": standard output carries the archive, so the messages go to
  // standard error.
  settings.OutputToStdout = settings.OutputValueGiven && settings.OutputFileName == "-";
  ConsoleDiagnostics console(settings.OutputToStdout ? stderr : stdout);
  try {
    code = RunSteps(settings, console);
  } catch (const RunError& e) {
    ReportRunError(e, console);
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
