#include "frontend/Options.h"

#include <array>

#include "frontend/Version.h"
#include "util/AsciiText.h"
#include "platform/FileIO.h"

namespace quarvel {

namespace {

// A switch is recognised in any parameter, in either form and any case.
bool HasSwitch(const std::vector<std::string>& params, std::string_view name) {
  for (const std::string& p : params) {
    if (p.empty() || (p[0] != '-' && p[0] != '/')) continue;
    if (EqualsIgnoringCase(std::string_view(p).substr(1), name)) return true;
  }
  return false;
}

// Every option the program knows, as written after "-" or "/".
constexpr std::array<std::string_view, 13> kOptionNames = {
    "g", "h", "l", "cl", "id", "schm", "out", "xom", "xfloat", "ximg-file", "ximg-dir", "verify", "j"};
// The options that take the parameter after their exact "-name" form.
constexpr std::array<std::string_view, 6> kValueOptions = {"schm", "out", "xom", "ximg-file", "ximg-dir", "j"};

// A parameter that begins with "-" is an option, known or not, and never a
// file. One that begins with "/" is an option only when a known name
// follows (any case): on POSIX systems "/home/..." is a file name.
bool IsOptionParameter(const std::string& p) {
  if (p.empty()) return false;
  if (p[0] == '-') return true;
  if (p[0] != '/') return false;
  for (std::string_view name : kOptionNames)
    if (EqualsIgnoringCase(std::string_view(p).substr(1), name)) return true;
  return false;
}

// The value option whose exact "-name" form `p` is, or empty.
std::string_view ValueOptionOf(const std::string& p) {
  for (std::string_view name : kValueOptions)
    if (p.size() == name.size() + 1 && p[0] == '-' && std::string_view(p).substr(1) == name) return name;
  return {};
}

// Walks the parameters once: options are skipped, the parameter after an
// exact "-schm", "-out", "-xom", "-ximg-file", "-ximg-dir" or "-j" (not the
// last one) is that option's value, and everything else is an input. Every
// "-xom" value is an input read as XOM; of the other options the first
// value wins, as it always has.
struct Walk {
  std::vector<InputName> inputs;
  std::vector<std::pair<std::string_view, std::string>> values;  // option, value; in order
  bool xom_value = false;
};

Walk WalkParameters(const std::vector<std::string>& params) {
  Walk walk;
  for (size_t i = 0; i < params.size(); ++i) {
    const std::string& p = params[i];
    if (const std::string_view option = ValueOptionOf(p); !option.empty() && i + 1 < params.size()) {
      const std::string& value = params[++i];
      if (option == "xom") {
        walk.inputs.push_back(InputName{value, true});
        walk.xom_value = true;
      } else {
        walk.values.emplace_back(option, value);
      }
      continue;
    }
    if (!IsOptionParameter(p)) walk.inputs.push_back(InputName{p, false});
  }
  return walk;
}

void TakeValue(const Walk& walk, std::string_view name, std::string& into, bool* given = nullptr) {
  for (const auto& [option, value] : walk.values) {
    if (option != name) continue;
    into = value;
    if (given) *given = true;
    return;
  }
}

// "-j" takes a whole number of workers, 1 or more.
void TakeWorkers(const Walk& walk, Settings& s) {
  std::string text;
  bool given = false;
  TakeValue(walk, "j", text, &given);
  if (!given) return;
  unsigned long n = 0;
  bool digits = !text.empty() && text.size() <= 6;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) n = std::stoul(text);
  if (digits && n >= 1)
    s.workers = static_cast<unsigned>(n);
  else
    s.bad_workers = text;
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
  s.guid_export = HasSwitch(params, "g");
  s.show_help = HasSwitch(params, "h");
  s.log_reading = HasSwitch(params, "l");
  s.game_format = HasSwitch(params, "cl");
  s.export_xid = HasSwitch(params, "id");
  s.scheme_option = HasSwitch(params, "schm");
  s.output_option = HasSwitch(params, "out");
  s.force_xom = HasSwitch(params, "xom");
  s.full_precision_floats = HasSwitch(params, "xfloat");
  s.verify = HasSwitch(params, "verify");
  s.image_settings.extract_images = HasSwitch(params, "ximg-file");
  s.image_settings.custom_image_dir = HasSwitch(params, "ximg-dir");
  s.image_settings.image_format = "png";
  // The game format has no Xid attributes, whatever "-id" says.
  if (s.game_format) s.export_xid = false;
  s.dialect = Game::WUM;
  s.scheme_file_name = kDefaultSchemeFileName;

  const Walk walk = WalkParameters(params);
  s.inputs = walk.inputs;
  // "-XOM data.bin": the switch without a value taken makes every input XOM.
  if (s.force_xom && !walk.xom_value)
    for (InputName& input : s.inputs) input.as_xom = true;
  s.input_file_name = s.inputs.empty() ? std::string() : s.inputs.front().path;
  s.output_file_name = s.input_file_name;
  TakeValue(walk, "schm", s.scheme_file_name);
  TakeValue(walk, "out", s.output_file_name, &s.output_value_given);
  TakeValue(walk, "ximg-file", s.image_settings.image_format);
  TakeWorkers(walk, s);
  // Images go beside the output unless "-ximg-dir" says otherwise.
  s.image_settings.image_dir = DirectoryPart(s.output_file_name);
  TakeValue(walk, "ximg-dir", s.image_settings.image_dir, &s.image_dir_given);
  return s;
}

RunKind ChooseRun(const Settings& settings) {
  std::string ext = AsciiLower(ExtensionOf(settings.input_file_name));
  const bool as_xom = settings.inputs.empty() ? settings.force_xom : settings.inputs.front().as_xom;
  if (as_xom || ext == ".xom") return settings.guid_export ? RunKind::GuidExport : RunKind::XomToXml;
  if (ext == ".xml") return RunKind::XmlToXom;
  return RunKind::None;
}

std::span<const std::string_view> HelpLines() { return kHelpLines; }

}  // namespace quarvel
