// What a failed or killed run leaves behind: never a partial output, never a
// changed input, and an older output of the same name untouched.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "support/RunBinary.h"
#include "support/TempDir.h"

namespace quarvel {
namespace {

using test::RunBinaryIn;
using test::TempDir;

// The runs below have the work directory as their current directory, so the scheme is named from
// the source directory instead of relative to the run.
const std::string kScheme = std::string(QUARVEL_SOURCE_DIR) + "/examples/XOMSCHM.dat";

// Returns bare names without descending into subdirectories. Comparing the whole set makes a
// leftover temporary file fail the test, whatever it is called, and the set removes any dependence
// on listing order.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// An archive of one geometry object whose packed point list holds `floats`
// numbers: big enough that converting it takes a while.
std::string BigArchive(size_t floats) {
  // The count in Xpack is in points of three numbers, so `floats` should be a multiple of 3 to
  // agree with the list: 30 gives 10 points.
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xomArchive>\n  <xomObjects>\n    <XGeoSet id=\"id-0\">\n"
      "      <Points Xpack=\"" +
      std::to_string(floats / 3) + "\">";
  // One number takes at most 8 characters, three digits plus ".125 ", so 9 each and 400 for the
  // closing part avoid regrowing a text that reaches tens of megabytes.
  text.reserve(text.size() + floats * 9 + 400);
  for (size_t i = 0; i < floats; ++i) {
    text += std::to_string(i % 1000);
    text += ".125 ";
  }
  text +=
      "</Points>\n      <Indices Xpack=\"0\"></Indices>\n      <Bounds>0 0 0 1 1 1</Bounds>\n"
      "      <World>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</World>\n      <Light Scale=\"1\" Steps=\"0\" Shift=\"0\" Mode=\"0\"/>\n"
      "      <Layer>0</Layer>\n      <Mask>0</Mask>\n      <Visible>true</Visible>\n    </XGeoSet>\n  </xomObjects>\n"
      "</xomArchive>\n";
  return text;
}

TEST(OutputSafety, FailedRunsLeaveTheOlderOutputUntouched) {
  TempDir dir;
  std::filesystem::create_directory(dir / "work");
  const std::string work = dir / "work";
  // XML to XOM failing on a value: the old XOM file stays as it was.
  std::string bad = BigArchive(30);
  // The 16 is the length of "<Layer>0</Layer>". If BigArchive stops writing exactly that text,
  // find returns npos and replace throws.
  bad.replace(bad.find("<Layer>0</Layer>"), 16, "<Layer>abc</Layer>");
  {
    // Each stream is a temporary that closes at the end of its statement, so the contents are
    // written out before the program starts.
    std::ofstream(work + "/level.xml") << bad;
    std::ofstream(work + "/level.xom") << "older output";
  }
  auto r = RunBinaryIn(QUARVEL_BINARY, work, {"level.xml", "-schm", kScheme}, dir.Path());
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("Error: Try write XInt: abc"), std::string::npos) << r.out;
  EXPECT_EQ(dir.Read("work/level.xom"), "older output");
  EXPECT_EQ(FilesIn(work), (std::set<std::string>{"level.xml", "level.xom"}));

  // XOM to XML failing on a type the scheme lacks: the old archive stays.
  std::ofstream(work + "/level.xml") << BigArchive(30);
  // With the old file gone, the level.xom used below can only come from the run that follows.
  std::filesystem::remove(work + "/level.xom");
  r = RunBinaryIn(QUARVEL_BINARY, work, {"level.xml", "-schm", kScheme}, dir.Path());
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::ofstream(work + "/other.xml") << "older archive";
  // A well-formed scheme that declares no types, so reading the archive fails at its first type,
  // index 0.
  std::ofstream(work + "/empty.dat") << "<?xml version=\"1.0\"?><xomSCHM Xgame=\"WUM\"/>";
  r = RunBinaryIn(QUARVEL_BINARY, work, {"level.xom", "-schm", "empty.dat", "-out", "other.xml"}, dir.Path());
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("Error: Try read XContainer type [0]"), std::string::npos) << r.out;
  EXPECT_EQ(dir.Read("work/other.xml"), "older archive");
  EXPECT_EQ(FilesIn(work), (std::set<std::string>{"level.xml", "level.xom", "other.xml", "empty.dat"}));
}

TEST(OutputSafety, AKilledRunLeavesTheOlderOutputAndNoOtherFile) {
  TempDir dir;
  std::filesystem::create_directory(dir / "work");
  const std::string work = dir / "work";
  // 12 million numbers make 4 million points, meant to keep the conversion busy well past the 300
  // ms wait before the kill.
  std::ofstream(work + "/level.xml") << BigArchive(12'000'000);
  std::ofstream(work + "/level.xom") << "older output";

#ifdef _WIN32
  HANDLE child = test::StartBinary(QUARVEL_BINARY, work, {"level.xml", "-schm", kScheme}, dir / "stdout.txt",
                                   dir / "stderr.txt");
  ASSERT_NE(child, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  constexpr UINT kKilled = 137;
  // The unusual exit code separates a killed process from one that ended by itself; either sign of
  // a normal end skips the test.
  const bool killed = TerminateProcess(child, kKilled) != 0;
  // Termination is asynchronous, so the wait must come before the exit code and the files are
  // read.
  WaitForSingleObject(child, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child, &code);
  CloseHandle(child);
  if (!killed || code != kKilled) GTEST_SKIP() << "the conversion finished before it could be killed";
#else
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit leaves the forked copy without running the test program's exit handlers or flushing
    // its inherited buffers a second time.
    if (::chdir(work.c_str()) != 0) ::_exit(127);
    std::freopen("/dev/null", "w", stdout);
    ::execl(QUARVEL_BINARY, QUARVEL_BINARY, "level.xml", "-schm", kScheme.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A run that finished in time has rightly replaced the older output, so the checks below would
  // not apply to it.
  if (!WIFSIGNALED(status)) GTEST_SKIP() << "the conversion finished before it could be killed";
#endif
  EXPECT_EQ(dir.Read("work/level.xom"), "older output");
  EXPECT_EQ(FilesIn(work), (std::set<std::string>{"level.xml", "level.xom"}));
}

}  // namespace
}  // namespace quarvel
