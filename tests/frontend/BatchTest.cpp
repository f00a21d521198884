// Runs of the real program on many files: several inputs, folders, patterns,
// output folders, pictures, the summary, exit codes, Ctrl-C and "-out -".
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/RunBinary.h"
#include "support/TempDir.h"
#include "support/XomBuilder.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::TempDir;

const std::string kExamples = std::string(QUARVEL_SOURCE_DIR) + "/examples";

// The summary's time varies from run to run; paths found in folders are
// written with the system's separator ("\\" on Windows), shown here as "/".
std::string WithoutTimes(std::string text) {
#ifdef _WIN32
  std::replace(text.begin(), text.end(), '\\', '/');
#endif
  return std::regex_replace(text, std::regex(" in [0-9.]+ s| in [0-9]+ min [0-9]+ s"), " in T");
}

// A working directory with the example scheme and two XOM files made from
// the example archive: demo.xom, and other.xom whose crate texture has other
// pixels under the same name.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(kExamples + "/XOMSCHM.dat", work_ / "XOMSCHM.dat");
    const std::string demo = test::SlurpFile(kExamples + "/demo.xml");
    work_.Write("demo.xml", demo);
    std::string other = demo;
    const size_t data = other.find("<Data Xpack=\"1023\">YDgY");
    other.replace(data + 19, 4, "ZDgY");
    work_.Write("other.xml", other);
    ASSERT_EQ(Run({"demo.xml", "other.xml"}).exit_code, 0);
    // The changed top level of the crate no longer matches the mip levels
    // below it; a round trip through a picture makes them agree again.
    ASSERT_EQ(Run({"other.xom", "-ximg-file", "png"}).exit_code, 0);
    ASSERT_EQ(Run({"other.xml"}).exit_code, 0);
    demo_ = work_.Read("demo.xom");
    other_ = work_.Read("other.xom");
    for (const char* name : {"crate.png", "glow.png", "demo.xml", "demo.xom", "other.xom", "other.xml"}) fs::remove(work_ / name);
    ASSERT_NE(demo_, other_);
  }

  ProcessResult Run(const std::vector<std::string>& args) {
    return test::RunBinaryIn(QUARVEL_BINARY, work_.Path(), args, capture_.Path());
  }
  void Put(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(work_ / name).parent_path());
    work_.Write(name, bytes);
  }
  // Every file below `dir` (relative, "/" separated) with its bytes.
  std::map<std::string, std::string> Tree(const std::string& dir) const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(work_ / dir))
      if (e.is_regular_file())
        files[e.path().lexically_relative(work_ / dir).generic_string()] = test::SlurpFile(e.path().string());
    return files;
  }
  std::set<std::string> Names(const std::string& dir) const {
    std::set<std::string> names;
    for (const auto& [name, bytes] : Tree(dir)) names.insert(name);
    return names;
  }
  // A small game folder: two XOM files at the top, one below, and files
  // that are no XOM files.
  void MakeGame() {
    Put("game/a.xom", demo_);
    Put("game/c.xom", other_);
    Put("game/sub/b.xom", demo_);
    Put("game/readme.txt", "not a XOM file");
    Put("game/sub/notes.xml", "<notes/>");
  }

  TempDir work_;
  TempDir capture_;
  std::string demo_, other_;
};

TEST_F(Batch, SeveralInputsAreEachConverted) {
  Put("a.xom", demo_);
  Put("b.xom", other_);
  ProcessResult r = Run({"a.xom", "b.xom"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(WithoutTimes(r.out),
            "Xgame = WUM\n"
            "a.xom: ... conversion a.xom >> a.xml done.\n"
            "b.xom: ... conversion b.xom >> b.xml done.\n"
            "Converted 2 of 2 files (7.1 KB) in T.\n");
  EXPECT_TRUE(work_.Exists("a.xml"));
  EXPECT_TRUE(work_.Exists("b.xml"));
}

TEST_F(Batch, AnOptionValueBeforeTheInputIsNoInput) {
  Put("level.xom", demo_);
  fs::copy_file(work_ / "XOMSCHM.dat", work_ / "W4.dat");
  ProcessResult r = Run({"-schm", "W4.dat", "level.xom"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Xgame = WUM\n... conversion level.xom >> level.xml done.\n");
}

TEST_F(Batch, AnInputOfAnotherExtensionStopsTheBatchBeforeAnything) {
  Put("a.xom", demo_);
  Put("level.dat", demo_);
  ProcessResult r = Run({"a.xom", "level.dat", "missing.xom"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out,
            "Error: level.dat is neither a .xom nor a .xml file; to convert it as a XOM file, name it with -xom "
            "level.dat\n"
            "Error: File not found: missing.xom\n");
  EXPECT_FALSE(work_.Exists("a.xml"));
  // Named with -xom it converts.
  r = Run({"a.xom", "-xom", "level.dat"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(work_.Exists("level.xml"));
}

TEST_F(Batch, AFolderConvertsItsXomFilesInPathOrder) {
  MakeGame();
  for (const char* workers : {"1", "2"}) {
    ProcessResult r = Run({"game", "-j", workers});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(WithoutTimes(r.out),
              "Xgame = WUM\n"
              "game/a.xom: ... conversion a.xom >> a.xml done.\n"
              "game/c.xom: ... conversion c.xom >> c.xml done.\n"
              "game/sub/b.xom: ... conversion b.xom >> b.xml done.\n"
              "Converted 3 of 3 files (10.6 KB) in T.\n");
  }
  EXPECT_EQ(Names("game"), (std::set<std::string>{"a.xml", "a.xom", "c.xml", "c.xom", "readme.txt", "sub/b.xml",
                                                  "sub/b.xom", "sub/notes.xml"}));
}

TEST_F(Batch, PatternsAreExpandedByTheProgram) {
  MakeGame();
  struct Case {
    std::string pattern;
    std::set<std::string> archives;  // written below game/
  };
  const Case cases[] = {
      {"game/*.xom", {"a.xml", "c.xml"}},
      {"game/?.xom", {"a.xml", "c.xml"}},
      {"game/**/*.xom", {"a.xml", "c.xml", "sub/b.xml"}},  // "**" is any depth, none included
      {"game/s*/*.x?m", {"sub/b.xml"}},                     // notes.xml matches too, and fails as no archive
      {"g*/**/b.*", {"sub/b.xml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    for (const char* name : {"a.xml", "c.xml", "sub/b.xml"}) fs::remove(work_ / ("game/" + std::string(name)));
    ProcessResult r = Run({c.pattern});
    std::set<std::string> archives;
    for (const std::string& name : Names("game"))
      if (name.ends_with(".xml") && name != "sub/notes.xml") archives.insert(name);
    EXPECT_EQ(archives, c.archives) << r.out;
  }
  ProcessResult r = Run({"game/*.none"});
  EXPECT_EQ(r.out, "File not found\n");
  EXPECT_EQ(r.exit_code, 2);
}

TEST_F(Batch, OutFolderMirrorsTheTreeAndConvertsBackByteForByte) {
  MakeGame();
  ProcessResult r = Run({"game", "-out", "out", "-ximg-file", "png"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Each archive's pictures in a folder of its own, named after it.
  EXPECT_EQ(Names("out"), (std::set<std::string>{"a.xml", "a/crate.png", "a/glow.png", "c.xml", "c/crate.png",
                                                 "c/glow.png", "sub/b.xml", "sub/b/crate.png", "sub/b/glow.png"}));
  EXPECT_NE(work_.Read("out/a/crate.png"), work_.Read("out/c/crate.png"));
  r = Run({"out/**/*.xml", "-out", "back"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Tree("back"), (std::map<std::string, std::string>{{"a.xom", demo_}, {"c.xom", other_}, {"sub/b.xom", demo_}}));
}

TEST_F(Batch, OneWorkerAndFourWriteTheSame) {
  for (int i = 0; i < 8; ++i) Put("game/f" + std::to_string(i) + ".xom", i % 2 ? demo_ : other_);
  std::map<std::string, std::string> trees[2];
  std::string outs[2];
  const char* workers[2] = {"1", "4"};
  for (int k = 0; k < 2; ++k) {
    fs::remove_all(work_ / "out");
    ProcessResult r = Run({"game", "-out", "out", "-j", workers[k], "-ximg-file", "tga", "-verify", "-l"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    trees[k] = Tree("out");
    outs[k] = WithoutTimes(r.out);
  }
  EXPECT_EQ(trees[0], trees[1]);
  EXPECT_EQ(outs[0], outs[1]);
}

TEST_F(Batch, EachFilesLinesStayTogether) {
  for (int i = 0; i < 12; ++i) Put("game/f" + std::to_string(i / 10) + std::to_string(i % 10) + ".xom", demo_);
  // "-l" gives every file many lines.
  ProcessResult r = Run({"game", "-j", "4", "-l", "-verify"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::vector<std::string> heads;  // the file of each line, runs merged
  size_t lines = 0;
  std::istringstream text(WithoutTimes(r.out));
  for (std::string line; std::getline(text, line);) {
    if (!line.starts_with("game/")) continue;
    ++lines;
    const std::string head = line.substr(0, line.find(": "));
    if (heads.empty() || heads.back() != head) heads.push_back(head);
  }
  EXPECT_GT(lines, 12u * 10);
  ASSERT_EQ(heads.size(), 12u) << r.out;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(heads[i], "game/f" + std::to_string(i / 10) + std::to_string(i % 10) + ".xom");
}

TEST_F(Batch, PicturesOfFilesWithTheSameTextureNamesStayApart) {
  // One at a time in one folder, as the README's loops do: the second file
  // numbers its pictures instead of replacing the first one's.
  Put("a.xom", demo_);
  Put("b.xom", other_);
  ASSERT_EQ(Run({"a.xom", "-ximg-file", "png"}).exit_code, 0);
  const std::string a_crate = work_.Read("crate.png");
  ASSERT_EQ(Run({"b.xom", "-ximg-file", "png"}).exit_code, 0);
  EXPECT_EQ(work_.Read("crate.png"), a_crate);
  EXPECT_NE(work_.Read("b.xml").find(">crate-1.png<"), std::string::npos);
  // Converting again replaces exactly the pictures each archive named.
  ASSERT_EQ(Run({"a.xom", "-ximg-file", "png"}).exit_code, 0);
  ASSERT_EQ(Run({"b.xom", "-ximg-file", "png"}).exit_code, 0);
  EXPECT_NE(work_.Read("a.xml").find(">crate.png<"), std::string::npos);
  EXPECT_NE(work_.Read("b.xml").find(">crate-1.png<"), std::string::npos);
  EXPECT_FALSE(work_.Exists("crate-2.png"));
  fs::remove(work_ / "a.xom");
  fs::remove(work_ / "b.xom");
  ASSERT_EQ(Run({"a.xml", "b.xml"}).exit_code, 0);
  EXPECT_EQ(work_.Read("a.xom"), demo_);
  EXPECT_EQ(work_.Read("b.xom"), other_);

  // One -ximg-dir for a batch: numbered across it in the order of the
  // files, whatever the number of workers.
  for (const char* workers : {"1", "3"}) {
    fs::remove_all(work_ / "pics");
    fs::remove(work_ / "a.xml");
    fs::remove(work_ / "b.xml");
    ProcessResult r = Run({"a.xom", "b.xom", "-ximg-file", "png", "-ximg-dir", "pics", "-j", workers});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(Names("pics"), (std::set<std::string>{"crate.png", "crate-1.png", "glow.png", "glow-1.png"}));
    EXPECT_NE(work_.Read("b.xml").find("crate-1.png<"), std::string::npos);
    EXPECT_EQ(work_.Read("pics/crate.png"), a_crate);
  }
}

TEST_F(Batch, TexturesThatStayBase64AreCountedInTheSummary) {
  // The glow texture as a palette texture (format 7), which no picture holds.
  std::string palette = test::SlurpFile(kExamples + "/demo.xml");
  const size_t glow = palette.find("<Name>Textures/Effects/glow.png</Name>");
  ASSERT_NE(glow, std::string::npos);
  palette.replace(palette.find("<Format>1</Format>", glow), 18, "<Format>7</Format>");
  Put("p8.xml", palette);
  ASSERT_EQ(Run({"p8.xml"}).exit_code, 0);
  Put("demo.xom", demo_);
  ProcessResult r = Run({"demo.xom", "p8.xom", "-ximg-file", "png", "-ximg-dir", "pics"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("p8.xom: 1 texture stayed Base64 text: 1 of kImageFormat_P8.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n1 texture stayed Base64 text in 1 file: 1 of kImageFormat_P8.\n"), std::string::npos)
      << r.out;
}

TEST_F(Batch, SummaryAndExitCodes) {
  std::string junk = demo_ + "JUNKJUNK";  // converts, but not back byte for byte
  const std::vector<uint8_t> unknown_bytes = test::XomBuilder().Type("XUnknown", 1, 1).Ctnr({0}).Bytes();
  const std::string unknown_type(unknown_bytes.begin(), unknown_bytes.end());
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    int exit_code;
    std::string summary;  // from the summary line on
  };
  const Case cases[] = {
      {{{"a.xom", demo_}, {"b.xom", demo_}}, 0,
       "Converted 2 of 2 files (7.1 KB) in T.\nVerify: 2 of 2 files convert back byte for byte; 0 differ.\n"},
      {{{"a.xom", demo_}, {"b.xom", junk}}, 3,
       "Converted 2 of 2 files (7.1 KB) in T: 1 with warnings.\n"
       "Verify: 1 of 2 files convert back byte for byte; 1 differ.\n"
       "  XSceneCamera: 1 file\n"
       "    Verify: b.xom differs from its round trip at byte 3541: container 16 XSceneCamera (id \"StartCamera-0\"), "
       "end of container.\n"},
      {{{"a.xom", demo_}, {"b.xom", junk}, {"c.xml", "<xomArchive>"}}, 1,
       "Converted 2 of 3 files (7.1 KB) in T: 1 with warnings, 1 failed.\n"
       "  c.xml: c.xml:1:13: the archive ends before the element <xomArchive> of line 1 is closed\n"
       "Verify: 1 of 2 files convert back byte for byte; 1 differ.\n"
       "  XSceneCamera: 1 file\n"
       "    Verify: b.xom differs from its round trip at byte 3541: container 16 XSceneCamera (id \"StartCamera-0\"), "
       "end of container.\n"},
      {{{"a.xom", demo_}, {"b.xom", junk}, {"c.xml", "<xomArchive>"}, {"d.xom", unknown_type}}, 2,
       "Converted 2 of 4 files (7.1 KB) in T: 1 with warnings, 2 failed.\n"
       "  c.xml: c.xml:1:13: the archive ends before the element <xomArchive> of line 1 is closed\n"
       "  d.xom: Error: Try read XUnknown type [0]\n"
       "Verify: 1 of 2 files convert back byte for byte; 1 differ.\n"
       "  XSceneCamera: 1 file\n"
       "    Verify: b.xom differs from its round trip at byte 3541: container 16 XSceneCamera (id \"StartCamera-0\"), "
       "end of container.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit_code);
    std::vector<std::string> args = {"-verify"};
    for (const auto& [name, bytes] : c.files) {
      fs::remove(work_ / name);
      Put(name, bytes);
      args.push_back(name);
    }
    ProcessResult r = Run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    const std::string out = WithoutTimes(r.out);
    const size_t summary = out.find("Converted ");
    ASSERT_NE(summary, std::string::npos) << out;
    EXPECT_EQ(out.substr(summary), c.summary);
  }
}

TEST_F(Batch, OutToStandardOutputIsTheArchive) {
  Put("level.xom", demo_);
  ASSERT_EQ(Run({"level.xom"}).exit_code, 0);
  const std::string archive = work_.Read("level.xml");
  fs::remove(work_ / "level.xml");
  // Pictures stay Base64 text: standard output is all there is.
  ProcessResult r = Run({"-out", "-", "level.xom", "-ximg-file", "png"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, archive);
  EXPECT_EQ(r.err, "Xgame = WUM\n... conversion level.xom >> - done.\n");
  EXPECT_EQ(Names("."), (std::set<std::string>{"XOMSCHM.dat", "level.xom"}));

  Put("other.xom", other_);
  Put("level.xml", archive);
  for (const auto& args : {std::vector<std::string>{"-out", "-", "level.xom", "other.xom"},
                           std::vector<std::string>{"-out", "-", "level.xml"}}) {
    r = Run(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Error: -out - writes the archive of one XOM file"), std::string::npos) << r.err;
  }
}

#ifndef _WIN32

// git diff of a XOM file kept in Git, through the README's set-up.
TEST_F(Batch, GitShowsTheArchivesChanges) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
  Put("repo/level.xom", demo_);
  const std::string repo = work_ / "repo";
  const std::string git = "cd " + test::ShellQuote(repo) + " && git -c user.name=t -c user.email=t@t ";
  const std::string textconv = std::string(QUARVEL_BINARY) + " -schm " + (work_ / "XOMSCHM.dat") + " -out -";
  ASSERT_EQ(std::system((git + "init -q && echo '*.xom diff=xom' >.gitattributes && " + git + "config diff.xom.textconv " +
                         test::ShellQuote(textconv) + " && " + git + "add -A && " + git + "commit -qm one")
                            .c_str()),
            0);
  Put("repo/level.xom", other_);
  const std::string diff = capture_ / "diff.txt";
  ASSERT_EQ(std::system((git + "diff >" + test::ShellQuote(diff) + " 2>/dev/null").c_str()), 0);
  const std::string shown = test::SlurpFile(diff);
  EXPECT_NE(shown.find("-      <Data Xpack=\"1023\">YDgY"), std::string::npos) << shown;
  EXPECT_NE(shown.find("+      <Data Xpack=\"1023\">ZDgY"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Binary files"), std::string::npos) << shown;
}

// Ctrl-C while the second of three files is being read: that file is
// finished, the third never started, and nothing half-written is left.
TEST_F(Batch, CtrlCStopsAfterTheFilesInProgress) {
  Put("a.xom", demo_);
  Put("c.xom", demo_);
  // Reading a pipe waits for a writer: the batch stays inside b.xom until
  // the test has pressed Ctrl-C.
  ASSERT_EQ(::mkfifo((work_ / "b.xom").c_str(), 0600), 0);
  const std::string out_path = capture_ / "out.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string cwd = fs::current_path().string();
  fs::current_path(work_.Path());
  std::vector<std::string> args = {QUARVEL_BINARY, "a.xom", "b.xom", "c.xom", "-j", "1"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, QUARVEL_BINARY, &actions, nullptr, argv.data(), environ);
  fs::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);

  // a.xom is done once its line is out; b.xom is then waiting for the pipe.
  for (int i = 0; i < 2000 && test::SlurpFile(out_path).find("a.xom: ... conversion") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(pid, SIGINT);
  // Lets b.xom go on (it finds no file there): a writer comes and goes
  // until the program has ended.
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 3000 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++i) {
    const int fifo = ::open((work_ / "b.xom").c_str(), O_WRONLY | O_NONBLOCK);
    if (fifo >= 0) ::close(fifo);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    FAIL() << "the program did not end";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string out = WithoutTimes(test::SlurpFile(out_path));
  EXPECT_NE(out.find("Interrupted: converted 1 of 3 files (3.5 KB) in T: 1 failed, 1 not started.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("c.xom:"), std::string::npos) << out;
  // The pipe b.xom is no regular file, and c.xom was never started.
  EXPECT_EQ(Names("."), (std::set<std::string>{"XOMSCHM.dat", "a.xml", "a.xom", "c.xom"}));
  fs::remove(work_ / "b.xom");
  ASSERT_EQ(Run({"a.xom", "-out", "again.xml"}).exit_code, 0);
  EXPECT_EQ(work_.Read("a.xml"), work_.Read("again.xml"));
}

#endif

// A scheme nested far deeper than a default stack holds converts in a batch:
// each worker's stack follows the scheme's depth.
TEST_F(Batch, DeepSchemesConvertOnEveryWorker) {
  const int depth = 30000;
  std::string scheme =
      "<xomSCHM Xgame=\"WUM\"><XContainer guid=\"{00000000-0000-0000-0000-0000000000C0}\" Xver=\"1\" "
      "Xtype=\"XClass\"><XDeep guid=\"{00000000-0000-0000-0000-0000000000C1}\" Xver=\"1\">";
  for (int i = 0; i < depth; ++i) scheme += "<C Xtype=\"XClipCollection\" Time=\"XUInt8\">";
  scheme += "<V>XUInt8</V>";
  for (int i = 0; i < depth; ++i) scheme += "</C>";
  scheme += "</XDeep></XContainer></xomSCHM>";
  work_.Write("deep.dat", scheme);
  for (const char* name : {"a.xml", "b.xml"})
    work_.Write(name, "<xomArchive><xomObjects><XDeep id=\"a\"><C Time=\"1\"/></XDeep></xomObjects></xomArchive>");
  ProcessResult r = Run({"a.xml", "b.xml", "-schm", "deep.dat", "-j", "2"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(work_.Read("a.xom"), work_.Read("b.xom"));
  EXPECT_FALSE(work_.Read("a.xom").empty());
}

}  // namespace
}  // namespace quarvel
