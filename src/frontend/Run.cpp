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
  if (settings.inputs.size() != 1) return settings.inputs.size() > 1;
  const std::string& path = settings.inputs.front().path;
  return DirectoryExists(path) || (IsWildcardPattern(path) && !FileExists(path));
}

// Everything after the parameters are read: help, the checks of the input
// and the scheme, the scheme load and the game flags, and the one run.
int RunSteps(Settings& settings, Diagnostics& console) {
  if (settings.input_file_name.empty() || settings.show_help) PrintHelp(console);
  if (!settings.bad_workers.empty())
    throw RunError(ErrorKind::BadWorkerCount, {settings.bad_workers});
  if (IsBatch(settings)) {
    if (settings.output_to_stdout) throw RunError(ErrorKind::StdoutNeedsOneXom);
    return RunBatch(settings, console);
  }
  if (!FileExists(settings.input_file_name)) {
    // Help asked for is a complete run; a missing input otherwise is an error.
    if (settings.show_help) return kExitOk;
    console.Error(ErrorText(ErrorKind::InputNotFound));
    return kExitReported;
  }
  const RunKind kind = ChooseRun(settings);
  if (kind == RunKind::None) throw RunError(ErrorKind::UnknownExtension, {settings.input_file_name});
  if (settings.output_to_stdout && kind != RunKind::XomToXml) throw RunError(ErrorKind::StdoutNeedsOneXom);

  // The scheme document lives until the run returns; the Scheme and the runs
  // hold nodes into it.
  pugi::xml_document scheme_document;
  const pugi::xml_node scheme_root = StartScheme(settings, scheme_document, console);
  const Scheme scheme(scheme_root);
  return RunOne(settings, scheme, console);
}

void ReportUnhandled(const std::string& what) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", what.c_str());
}

}  // namespace

void LoadSchemeDocument(const std::string& path, pugi::xml_document& doc) {
  const FileBuffer bytes = FileBuffer::Read(path);
  // Read as an archive is: the same encodings, the same check of its form.
  std::string text = XmlTextAsUtf8(path, bytes.data(), bytes.size());
  auto place_of = [&](size_t offset) { return PlaceText(path, PositionOf(text, offset)); };
  if (const std::optional<XmlFault> fault = CheckXml(text, XmlDocumentKind::Scheme))
    throw IoError(IoErrorKind::NotWellFormed, {place_of(fault->offset), fault->what});
  BlankDoctype(text);
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!result)
    throw IoError(IoErrorKind::SchemeNotWellFormed,
                  {place_of(static_cast<size_t>(std::max<ptrdiff_t>(0, result.offset))), result.description()});
}

pugi::xml_node StartScheme(Settings& settings, pugi::xml_document& document, Diagnostics& console) {
  if (!FileExists(settings.scheme_file_name)) throw RunError(ErrorKind::SchemeNotFound);
  LoadSchemeDocument(settings.scheme_file_name, document);
  const pugi::xml_node root = document.document_element();
  settings.game_name = root.attribute("Xgame").value();
  settings.dialect = GameFromCode(settings.game_name);
  PrintGameLine(settings.game_name, console);
  return root;
}

int RunOne(const Settings& settings, const Scheme& scheme, Diagnostics& diagnostics, RunFacts* facts) {
  switch (ChooseRun(settings)) {
    case RunKind::None:
      throw RunError(ErrorKind::UnknownExtension, {settings.input_file_name});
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

int ExitCodeOfFailure(const std::exception_ptr& failure, Diagnostics& diagnostics, std::string& unhandled) {
  try {
    std::rethrow_exception(failure);
  } catch (const RunError& e) {
    ReportRunError(e, diagnostics);
    return kExitReported;
  } catch (const std::exception& e) {
    unhandled = e.what();
  } catch (...) {
    unhandled = "unknown error";
  }
  return kExitUnhandled;
}

int RunProgram(const std::vector<std::string>& params) {
  int code = kExitOk;
  Settings settings = ParseCommandLine(params);
  // "-out -": standard output carries the archive, so the messages go to
  // standard error.
  settings.output_to_stdout = settings.output_value_given && settings.output_file_name == "-";
  ConsoleDiagnostics console(settings.output_to_stdout ? stderr : stdout);
  try {
    code = RunSteps(settings, console);
  } catch (...) {
    std::string unhandled;
    code = ExitCodeOfFailure(std::current_exception(), console, unhandled);
    if (code == kExitUnhandled) ReportUnhandled(unhandled);
  }
  std::fflush(stdout);
  return code;
}

}  // namespace quarvel
