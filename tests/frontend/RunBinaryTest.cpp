// Runs of the real program: printed lines, exit codes and files written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunBinary.h"
#include "support/TempDir.h"
#include "support/XomBuilder.h"

namespace quarvel {
namespace {

using test::ProcessResult;
using test::TempDir;
using test::XomBuilder;

// Each test puts a scheme and XOM bytes into a working directory, starts the program there through
// the fixture's Run, and compares the two output streams, the exit code and the files left behind.
// GoogleTest builds a new fixture for each test, so nothing carries over between tests, but files
// do persist between several runs inside one test. The expected exit codes follow a pattern: 2 for
// a missing or refused file name, 1 for a scheme that cannot be parsed or an output that cannot be
// written, 0 otherwise. The help text is compared whole, so a change to the program's wording must
// be made here too.
const char kHelp[] =
    "Quarvel version 1.3\n"
    "A converter between XOM files and XML archives\n"
    "\n"
    "Usage:\n"
    "   Quarvel <filename> [options]\n"
    "\n"
    "Filename:\n"
    "   file.xml             For converting xml file to xom\n"
    "   file.xom             For converting xom file to xml\n"
    "\n"
    "Options:\n"
    "   -h                   Shows help and usage information\n"
    "   -id                  Export Xid index to XML to save original order\n"
    "   -schm <file>         Sets a custom scheme file.\n"
    "                        The default is XOMSCHM.dat scheme file\n"
    "   -out <file>          Sets output filename to save\n"
    "   -xom <file>          Sets input filename as xom\n"
    "   -l                   Logs process of reading\n"
    "   -cl                  Export XML in game format\n"
    "   -xfloat              Slow writing float values with max precision\n"
    "   -ximg-file <format>  Set XImage data in format:\n"
    "    -ximg-file bin      BIN with Mipmaps\n"
    "    -ximg-file dds      DDS with Mipmaps\n"
    "    -ximg-file png      PNG compression\n"
    "    -ximg-file tga      TGA format\n"
    "   -ximg-dir <dir>      Save XImages files in custom directory.\n"
    "                        The default is output folder for XML\n"
    "\n";

// A working directory with a scheme and a small XOM file, and the program.
class FrontendBinary : public ::testing::Test {
 protected:
  // The capture directory is separate from the working directory, so whatever lands there cannot
  // show up in Files() or collide with a test's own files.
  ProcessResult Run(const std::vector<std::string>& args) {
    return test::RunBinaryIn(QUARVEL_BINARY, work_.Path(), args, capture_.Path());
  }
  void WriteScheme(const std::string& text, const std::string& name = "XOMSCHM.dat") { work_.Write(name, text); }
  // XRoot has one container and XNever has none, so an export covers both a used and an unused
  // type. XNever is given no GUID, which the export prints as all zeros.
  std::vector<uint8_t> SmallXom() const {
    return XomBuilder()
        .Type("XRoot", 2, 1, test::GuidBytes(0xDEADBEEF, 0x0102, 0x0304, {5, 6, 7, 8, 9, 10, 11, 12}))
        .Type("XNever", 1, 0)
        .Ctnr({0})
        .Bytes();
  }
  // Sorted because directory iteration has no specified order. Capitals sort before small letters,
  // so XOMSCHM.dat comes ahead of level.xom in the expected lists. Subdirectories are not entered.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir work_;
  TempDir capture_;
};

// There is no scheme here either, so the message also shows that the input file is missed before
// the scheme is.
TEST_F(FrontendBinary, NoParametersShowsHelpAndFails) {
  ProcessResult r = Run({});
  EXPECT_EQ(r.out, std::string(kHelp) + "File not found\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(FrontendBinary, HelpAskedForEndsCleanly) {
  // The second case shows that a slash and a capital letter work too, and that a missing input
  // named beside the help option is not an error.
  for (const auto& args : {std::vector<std::string>{"-h"}, std::vector<std::string>{"/H", "missing.xom"}}) {
    ProcessResult r = Run(args);
    EXPECT_EQ(r.out, kHelp);
    EXPECT_EQ(r.exit_code, 0);
  }
}

TEST_F(FrontendBinary, MissingFilesAreReported) {
  WriteScheme("<xomSCHM/>");
  ProcessResult r = Run({"missing.xom"});
  EXPECT_EQ(r.out, "File not found\n");
  EXPECT_EQ(r.exit_code, 2);

  XomBuilder::WriteBytes(work_ / "level.xom", SmallXom());
  // The default XOMSCHM.dat is present, so this also checks that a missing custom scheme does not
  // fall back to it.
  r = Run({"level.xom", "-schm", "other.dat"});
  EXPECT_EQ(r.out, "Scheme file not found\n");
  EXPECT_EQ(r.exit_code, 2);
  // A directory is not a file.
  std::filesystem::create_directory(work_ / "dir.xom");
  r = Run({"dir.xom"});
  EXPECT_EQ(r.out, "File not found\n");
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(FrontendBinary, MalformedSchemeStopsBeforeAnyRun) {
  XomBuilder::WriteBytes(work_ / "level.xom", SmallXom());
  struct Case {
    const char* scheme;
    const char* report_start;  // file, line and column (in characters) of the fault
  };
  // Columns count from 1. In the first case four blanks and the six characters of the start tag
  // put the end tag at column 11; counting bytes would give 12, as the accented letter takes two.
  const Case cases[] = {
      {"<xomSCHM Xgame=\"WUM\">\n  <XRoot guid=\"x\">\n    <F\xC3\xA4lt></XRoot>\n</xomSCHM>\n", "XOMSCHM.dat:3:11: "},  // the end tag
      {"\xEF\xBB\xBF<xomSCHM></xom>", "XOMSCHM.dat:1:10: "},  // the byte-order mark is no column
      {"", "XOMSCHM.dat:1:1: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    WriteScheme(c.scheme);
    ProcessResult r = Run({"level.xom", "-g"});
    EXPECT_EQ(r.exit_code, 1);
    // The first scheme does carry an Xgame value, so empty output means that the fault stops the
    // program before it prints the Xgame line.
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The later tests use the same idiom.
    EXPECT_EQ(r.err.rfind(c.report_start, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(work_.Exists("level_GUID.xml"));
  }
}

TEST_F(FrontendBinary, OtherExtensionsAreRefusedWithTheWayToConvertThem) {
  WriteScheme("<xomSCHM Xgame=\"W4\"/>");
  XomBuilder::WriteBytes(work_ / "level.bin", SmallXom());
  const std::string refusal =
      "Error: level.bin is neither a .xom nor a .xml file; to convert it as a XOM file, name it with -xom level.bin\n";
  // In the second case -schm takes XOMSCHM.dat as its value, which leaves level.bin as the input
  // name.
  for (const auto& args : {std::vector<std::string>{"level.bin"}, std::vector<std::string>{"-schm", "XOMSCHM.dat", "level.bin"}}) {
    ProcessResult r = Run(args);
    EXPECT_EQ(r.out, refusal);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(Files(), (std::vector<std::string>{"XOMSCHM.dat", "level.bin"}));
  }
  // With -xom it converts (here the scheme lacks the type: a reported error).
  WriteScheme("<xomSCHM><XRoot/></xomSCHM>");
  ProcessResult r = Run({"-xom", "level.bin"});
  EXPECT_EQ(r.out.rfind("Xgame not found.\n", 0), 0u) << r.out;
}

TEST_F(FrontendBinary, GuidExportWithHelpAndUnknownGame) {
  WriteScheme("<xomSCHM Xgame=\"w4\"/>");
  XomBuilder::WriteBytes(work_ / "level.xom", SmallXom());
  // Unlike a run with help alone, this one prints the help and then carries on with the export.
  ProcessResult r = Run({"-h", "level.xom", "/G"});
  EXPECT_EQ(r.out, std::string(kHelp) + "Xgame = w4\n... export GUID level.xom >> level_GUID.xml done.\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(work_.Read("level_GUID.xml"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<xomSCHM>\r\n"
            "  <XRoot guid=\"{DEADBEEF-0102-0304-0506-0708090A0B0C}\" Xver=\"2\"/>\r\n"
            "  <XNever guid=\"{00000000-0000-0000-0000-000000000000}\" Xver=\"1\">0</XNever>\r\n"
            "</xomSCHM>\r\n");
}

TEST_F(FrontendBinary, GuidExportToTheOutName) {
  WriteScheme("<xomSCHM/>");
  std::filesystem::create_directory(work_ / "sub");
  XomBuilder::WriteBytes(work_ / "sub/level.dat", SmallXom());
  // The input and output lie in a subdirectory while the scheme is still found in the working
  // directory. The printed line gives bare file names, without "sub/".
  ProcessResult r = Run({"-g", "-xom", "sub/level.dat", "-out", "sub/types.txt"});
  EXPECT_EQ(r.out, "Xgame not found.\n... export GUID level.dat >> types.txt done.\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(work_.Read("sub/types.txt").find("<XRoot guid="), std::string::npos);
}

TEST_F(FrontendBinary, GuidExportIntoMissingDirectoryFailsWithoutDone) {
  WriteScheme("<xomSCHM/>");
  XomBuilder::WriteBytes(work_ / "level.xom", SmallXom());
  ProcessResult r = Run({"level.xom", "-g", "-out", "nowhere/level_GUID.xml"});
  EXPECT_EQ(r.exit_code, 1);
  // The exact comparison proves that no "done" line was printed; the failure goes to the error
  // stream instead.
  EXPECT_EQ(r.out, "Xgame not found.\n");
  EXPECT_NE(r.err.find("nowhere/level_GUID.xml"), std::string::npos) << r.err;
  EXPECT_FALSE(work_.Exists("nowhere"));
}

TEST_F(FrontendBinary, OutputNamingTheInputIsRefused) {
  WriteScheme("<xomSCHM/>");
  std::vector<uint8_t> xom = SmallXom();
  XomBuilder::WriteBytes(work_ / "level.xom", xom);
  // The second spelling names the same file differently, so comparing the two arguments as text
  // would not catch it.
  for (const auto& out : {"level.xom", "./level.xom"}) {
    ProcessResult r = Run({"level.xom", "-g", "-out", out});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out.rfind("Xgame not found.\nError: ", 0), 0u) << r.out;
    // Comparing the bytes shows that the input was neither emptied nor overwritten before the
    // refusal.
    EXPECT_EQ(work_.Read("level.xom"), std::string(xom.begin(), xom.end()));
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"XOMSCHM.dat", "level.xom"}));
}

TEST_F(FrontendBinary, DamagedXomStillGivesTheList) {
  WriteScheme("<xomSCHM/>");
  std::vector<uint8_t> xom = XomBuilder().Type("XRoot", 2, 1).String("text").Ctnr({0}).Bytes();
  // Cut inside the string table: the type table is whole, the strings are not.
  xom.resize(64 + 64 + 16 + 16 + 14);
  XomBuilder::WriteBytes(work_ / "bad.xom", xom);
  ProcessResult r = Run({"bad.xom", "-g"});
  // The load error is printed but does not fail the run, because the list needs only the type
  // table, which was read before the cut.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(r.out.rfind("Xgame not found.\nError \"", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\" in LoadXomFileName() on [0] \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("... export GUID bad.xom >> bad_GUID.xml done.\n"), std::string::npos);
  EXPECT_NE(work_.Read("bad_GUID.xml").find("<XRoot guid="), std::string::npos);
}

}  // namespace
}  // namespace quarvel
