#include "frontend/Options.h"

#include <array>
#include <optional>

#include "frontend/Version.h"
#include "util/FileIO.h"

namespace quarvel {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// A switch is recognised in any parameter, in either form and any case.
bool HasSwitch(const std::vector<std::string>& params, std::string_view name) {
  for (const std::string& p : params) {
    if (p.empty() || (p[0] != '-' && p[0] != '/')) continue;
    if (EqualsIgnoringCase(std::string_view(p).substr(1), name)) return true;
  }
  return false;
}

// The parameter after the first exact "-<name>" that is not the last one.
std::optional<std::string> ValueOf(const std::vector<std::string>& params, std::string_view name) {
  if (!HasSwitch(params, name)) return std::nullopt;
  std::string exact = "-" + std::string(name);
  for (size_t i = 0; i + 1 < params.size(); ++i)
    if (params[i] == exact) return params[i + 1];
  return std::nullopt;
}

// The first parameter that does not begin with "-" names the input; option
// values and slash switches count as file names here. An empty parameter has
// no "-" to begin with, so it is taken as well (and names no file).
std::string FirstFileParameter(const std::vector<std::string>& params) {
  for (const std::string& p : params)
    if (p.empty() || p[0] != '-') return p;
  return std::string();
}

void TakeValue(const std::vector<std::string>& params, std::string_view name, std::string& into) {
  if (auto value = ValueOf(params, name)) into = *value;
}

constexpr std::array<std::string_view, 28> kHelpLines = {
    "Quarvel version " QUARVEL_VERSION,
    "A converter between XOM files and XML archives",
    "",
    "Usage:",
    "   Quarvel <filename> [options]",
    "",
    "Filename:",
    "   file.xml             For converting xml file to xom",
    "   file.xom             For converting xom file to xml",
    "",
    "Options:",
    "   -h                   Shows help and usage information",
    "   -id                  Export Xid index to XML to save original order",
    "   -schm <file>         Sets a custom scheme file.",
    "                        The default is XOMSCHM.dat scheme file",
    "   -out <file>          Sets output filename to save",
    "   -xom <file>          Sets input filename as xom",
    "   -l                   Logs process of reading",
    "   -cl                  Export XML in game format",
    "   -xfloat              Slow writing float values with max precision",
    "   -ximg-file <format>  Set XImage data in format:",
    "    -ximg-file bin      BIN with Mipmaps",
    "    -ximg-file dds      DDS with Mipmaps",
    "    -ximg-file png      PNG compression",
    "    -ximg-file tga      TGA format",
    "   -ximg-dir <dir>      Save XImages files in custom directory.",
    "                        The default is output folder for XML",
    "",
};

}  // namespace

Settings ParseCommandLine(const std::vector<std::string>& params) {
  Settings s;
  s.GuidExport = HasSwitch(params, "g");
  s.ShowHelp = HasSwitch(params, "h");
  s.LogReading = HasSwitch(params, "l");
  s.GameFormat = HasSwitch(params, "cl");
  s.ExportXid = HasSwitch(params, "id");
  s.SchemeOption = HasSwitch(params, "schm");
  s.OutputOption = HasSwitch(params, "out");
  s.ForceXom = HasSwitch(params, "xom");
  s.FullPrecisionFloats = HasSwitch(params, "xfloat");
  s.Verify = HasSwitch(params, "verify");
  s.ImageSettings.ExtractImages = HasSwitch(params, "ximg-file");
  s.ImageSettings.CustomImageDir = HasSwitch(params, "ximg-dir");
  s.ImageSettings.ImageFormat = "png";
  // The game format has no Xid attributes, whatever "-id" says.
  if (s.GameFormat) s.ExportXid = false;
  s.Dialect = Game::WUM;
  s.SchemeFileName = kDefaultSchemeFileName;

  s.InputFileName = FirstFileParameter(params);
  s.OutputFileName = s.InputFileName;
  TakeValue(params, "schm", s.SchemeFileName);
  TakeValue(params, "xom", s.InputFileName);
  TakeValue(params, "out", s.OutputFileName);
  TakeValue(params, "ximg-file", s.ImageSettings.ImageFormat);
  // Images go beside the output unless "-ximg-dir" says otherwise.
  s.ImageSettings.ImageDir = DirectoryPart(s.OutputFileName);
  TakeValue(params, "ximg-dir", s.ImageSettings.ImageDir);
  return s;
}

RunKind ChooseRun(const Settings& settings) {
  std::string ext = AsciiLower(ExtensionOf(settings.InputFileName));
  if (settings.ForceXom || ext == ".xom") return settings.GuidExport ? RunKind::GuidExport : RunKind::XomToXml;
  if (ext == ".xml") return RunKind::XmlToXom;
  return RunKind::None;
}

std::span<const std::string_view> HelpLines() { return kHelpLines; }

}  // namespace quarvel
