// Command lines and the settings they give, without running anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/Options.h"

namespace quarvel {
namespace {

// The switches that are set, in a fixed order, as one text.
std::string SwitchesOf(const Settings& s) {
  // The order of the add calls below fixes the order of the names, whatever the order on the
  // command line: "/l", "-L", "/XFLOAT", "-H" comes out as "h l xfloat". A row's expected text has
  // to follow this order too.
  std::string out;
  // A space goes in only when a name is already there, so the text has no leading or trailing
  // space and settings with no switch set give an empty string.
  auto add = [&out](bool on, const char* name) {
    if (!on) return;
    if (!out.empty()) out += ' ';
    out += name;
  };
  add(s.guid_export, "g");
  add(s.show_help, "h");
  add(s.log_reading, "l");
  add(s.game_format, "cl");
  add(s.export_xid, "id");
  add(s.scheme_option, "schm");
  add(s.output_option, "out");
  add(s.force_xom, "xom");
  add(s.full_precision_floats, "xfloat");
  // The last two flags live in the nested image settings, not in Settings itself. They are the
  // switches alone; the format and directory that may follow them are compared as separate fields.
  add(s.image_settings.extract_images, "ximg-file");
  add(s.image_settings.custom_image_dir, "ximg-dir");
  return out;
}

// Turns the enum into text so that a failed comparison prints a readable run instead of a number.
// The results are string literals, so the pointers stay valid after the call.
const char* RunName(RunKind k) {
  switch (k) {
    case RunKind::None: return "none";
    case RunKind::XomToXml: return "xom->xml";
    case RunKind::GuidExport: return "guid";
    case RunKind::XmlToXom: return "xml->xom";
  }
  // Reached only by a value outside the four cases above. No row expects "?", so such a value
  // fails the test instead of passing unseen.
  return "?";
}

// Rows fill this struct by position, and most fields are strings, so swapping two values in a row
// still compiles. A new field needs a value at the same place in every row.
struct CommandLineCase {
  const char* what;
  std::vector<std::string> params;
  std::string input;
  // Equal to the input unless a lower-case "-out" is followed by a value. "/out" sets the switch
  // but leaves the name alone.
  std::string output;
  std::string scheme;
  std::string switches;
  std::string image_format;
  // Either the directory part of the output name with its slash, as "res/level.xml" gives "res/",
  // or the value of "-ximg-dir" exactly as typed, as "pics" stays "pics" without a slash.
  std::string image_dir;
  const char* run;
};

const std::vector<CommandLineCase> kCases = {
    {"no parameters", {}, "", "", "XOMSCHM.dat", "", "png", "", "none"},
    {"plain xom input", {"level.xom"}, "level.xom", "level.xom", "XOMSCHM.dat", "", "png", "", "xom->xml"},
    {"capitalised extension", {"LEVEL.XOM"}, "LEVEL.XOM", "LEVEL.XOM", "XOMSCHM.dat", "", "png", "", "xom->xml"},
    {"xml input", {"dir/Level.XmL"}, "dir/Level.XmL", "dir/Level.XmL", "XOMSCHM.dat", "", "png", "dir/", "xml->xom"},
    {"other extension", {"level.bin"}, "level.bin", "level.bin", "XOMSCHM.dat", "", "png", "", "none"},
    {"slash and capital switches", {"level.xom", "/l", "-L", "/XFLOAT", "-H"},
     "level.xom", "level.xom", "XOMSCHM.dat", "h l xfloat", "png", "", "xom->xml"},
    {"a slash switch is no input", {"/l", "level.xom"},
     "level.xom", "level.xom", "XOMSCHM.dat", "l", "png", "", "xom->xml"},
    {"-SCHM: switch set, value not taken, its value becomes the input", {"-SCHM", "other.dat", "level.xom"},
     "other.dat", "other.dat", "XOMSCHM.dat", "schm", "png", "", "none"},
    {"scheme value after the input", {"level.xom", "-schm", "other.dat"},
     "level.xom", "level.xom", "other.dat", "schm", "png", "", "xom->xml"},
    {"-xom forces a XOM input", {"-xom", "data.bin"}, "data.bin", "data.bin", "XOMSCHM.dat", "xom", "png", "", "xom->xml"},
    {"-xom names a further input, read as XOM", {"first.bin", "-xom", "second.bin"},
     "first.bin", "first.bin", "XOMSCHM.dat", "xom", "png", "", "none"},
    {"-xom on an xml file", {"-xom", "level.xml"}, "level.xml", "level.xml", "XOMSCHM.dat", "xom", "png", "", "xom->xml"},
    {"-cl clears -id", {"level.xom", "-id", "-cl"}, "level.xom", "level.xom", "XOMSCHM.dat", "cl", "png", "", "xom->xml"},
    {"-id alone", {"level.xom", "-id"}, "level.xom", "level.xom", "XOMSCHM.dat", "id", "png", "", "xom->xml"},
    {"-g on an xml input is ignored", {"level.xml", "-g"}, "level.xml", "level.xml", "XOMSCHM.dat", "g", "png", "", "xml->xom"},
    {"-g with a xom input", {"level.xom", "/G"}, "level.xom", "level.xom", "XOMSCHM.dat", "g", "png", "", "guid"},
    {"-g with -xom", {"-g", "-xom", "a.dat"}, "a.dat", "a.dat", "XOMSCHM.dat", "g xom", "png", "", "guid"},
    {"-ximg-file last: png", {"level.xom", "-ximg-file"},
     "level.xom", "level.xom", "XOMSCHM.dat", "ximg-file", "png", "", "xom->xml"},
    {"-ximg-file with a format", {"level.xom", "-ximg-file", "tga"},
     "level.xom", "level.xom", "XOMSCHM.dat", "ximg-file", "tga", "", "xom->xml"},
    {"image dir follows the output, not the input", {"data/level.xom", "-out", "res/level.xml"},
     "data/level.xom", "res/level.xml", "XOMSCHM.dat", "out", "png", "res/", "xom->xml"},
    {"-ximg-dir given", {"data/level.xom", "-ximg-dir", "pics", "-ximg-file", "dds"},
     "data/level.xom", "data/level.xom", "XOMSCHM.dat", "ximg-file ximg-dir", "dds", "pics", "xom->xml"},
    {"-ximg-dir last keeps the output's directory", {"data/level.xom", "-ximg-dir"},
     "data/level.xom", "data/level.xom", "XOMSCHM.dat", "ximg-dir", "png", "data/", "xom->xml"},
    {"-out last: switch set, output stays the input", {"level.xom", "-out"},
     "level.xom", "level.xom", "XOMSCHM.dat", "out", "png", "", "xom->xml"},
    {"/out: switch set, value not taken", {"level.xom", "/out", "other.xml"},
     "level.xom", "level.xom", "XOMSCHM.dat", "out", "png", "", "xom->xml"},
    {"the first exact -out wins", {"a.xom", "-out", "x.xml", "-out", "y.xml"},
     "a.xom", "x.xml", "XOMSCHM.dat", "out", "png", "", "xom->xml"},
    {"a value may begin with -", {"a.xom", "-out", "-odd.xml"}, "a.xom", "-odd.xml", "XOMSCHM.dat", "out", "png", "", "xom->xml"},
    {"an option's value is no input", {"-out", "o.xml", "in.xom"},
     "in.xom", "o.xml", "XOMSCHM.dat", "out", "png", "", "xom->xml"},
    {"unknown switches are ignored", {"-zz", "/q", "a.xom"}, "/q", "/q", "XOMSCHM.dat", "", "png", "/", "none"},
    {"an empty parameter is taken as the (missing) input", {"", "a.xom"},
     "", "", "XOMSCHM.dat", "", "png", "", "none"},
};

TEST(FrontendOptions, CommandLinesGiveTheirSettings) {
  for (const CommandLineCase& c : kCases) {
    // Adds the row's description to any failure below, which would otherwise name only the shared
    // line in this loop.
    SCOPED_TRACE(c.what);
    Settings s = ParseCommandLine(c.params);
    EXPECT_EQ(s.input_file_name, c.input);
    EXPECT_EQ(s.output_file_name, c.output);
    EXPECT_EQ(s.scheme_file_name, c.scheme);
    EXPECT_EQ(SwitchesOf(s), c.switches);
    EXPECT_EQ(s.image_settings.image_format, c.image_format);
    EXPECT_EQ(s.image_settings.image_dir, c.image_dir);
    // The run is derived from the parsed settings alone, so no file has to exist. EXPECT_STREQ
    // compares the characters; comparing the two pointers would say nothing about the text.
    EXPECT_STREQ(RunName(ChooseRun(s)), c.run);
    // The game is decided by the scheme, later.
    EXPECT_EQ(s.dialect, Game::WUM);
    EXPECT_EQ(s.game_name, "");
  }
}

// Every parameter that is neither an option nor an option's value is an
// input, in order; each "-xom" value is one, read as XOM.
TEST(FrontendOptions, EveryInputIsKept) {
  struct Case {
    std::vector<std::string> params;
    std::string inputs;  // the inputs, "*" after those read as XOM
    // Stays 0 both when no "-j" is given and when its value is refused; the next field tells the
    // two apart.
    unsigned workers;
    // The refused "-j" value as typed, so "0" and "many" are both kept here. It is empty when the
    // value was accepted or when "-j" came last with no value.
    std::string bad_workers;
  };
  const Case cases[] = {
      {{"a.xom", "b.xml", "c.xom"}, "a.xom b.xml c.xom", 0, ""},
      {{"-schm", "W4.dat", "level.xom"}, "level.xom", 0, ""},
      {{"a.xom", "-xom", "b.dat", "-xom", "c.bin"}, "a.xom b.dat* c.bin*", 0, ""},
      {{"-XOM", "a.dat", "b.dat"}, "a.dat* b.dat*", 0, ""},
      {{"game/*.xom", "-j", "3", "/home/u/x.xom", "/verify"}, "game/*.xom /home/u/x.xom", 3, ""},
      {{"a.xom", "-out", "-", "-ximg-dir", "pics"}, "a.xom", 0, ""},
      {{"a.xom", "-j", "0"}, "a.xom", 0, "0"},
      {{"a.xom", "-j", "many"}, "a.xom", 0, "many"},
      {{"a.xom", "-j"}, "a.xom", 0, ""},
  };
  for (const Case& c : cases) {
    const Settings s = ParseCommandLine(c.params);
    std::string inputs;
    // Flattens the list into one text so that order, number and the XOM mark are checked in a
    // single comparison. For "a.xom", "-xom", "b.dat" it grows from "a.xom" to "a.xom b.dat*".
    for (const InputName& input : s.inputs) inputs += (inputs.empty() ? "" : " ") + input.path + (input.as_xom ? "*" : "");
    // The first parameter labels a failure, so every row needs at least one parameter: front() on
    // an empty vector is undefined.
    EXPECT_EQ(inputs, c.inputs) << c.params.front();
    EXPECT_EQ(s.workers, c.workers) << c.params.front();
    EXPECT_EQ(s.bad_workers, c.bad_workers) << c.params.front();
  }
}

TEST(FrontendOptions, GameFromXgame) {
  // The code must match as a whole: "W3DG" is only the start of "W3DGC", and " W4" has a leading
  // space, so both give Game::None. An empty code differs from an unknown one, since it selects a
  // real game.
  const std::pair<const char*, Game> cases[] = {
      {"", Game::WUM},  // no Xgame: the default dialect
      {"WUM", Game::WUM}, {"W4", Game::W4}, {"W3D", Game::W3D}, {"WF", Game::WF},
      {"WB", Game::WB},   {"WR", Game::WR}, {"W3DGC", Game::W3DGC},
      {"w4", Game::None},  // compared case-sensitively
      {"W3DG", Game::None}, {" W4", Game::None},
  };
  for (const auto& [code, game] : cases) EXPECT_EQ(GameFromCode(code), game) << code;
}

}  // namespace
}  // namespace quarvel
