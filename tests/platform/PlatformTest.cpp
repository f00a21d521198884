// The platform layer: path parts by the rules of the system the program runs
// on, names outside ASCII through every file operation and through the real
// program, and the decimal separator of the user's number format.
//
// Under wine the Windows build also runs the PlatformNumbers tests with a
// German number format (a ctest entry of its own sets the locale and
// QUARVEL_EXPECT_DECIMAL_SEPARATOR=","), so the comma path is exercised too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "decode/DecodeSupport.h"
#include "frontend/Options.h"
#include "scheme/ValueCodec.h"
#include "support/RunBinary.h"
#include "support/TempDir.h"
#include "support/XomBuilder.h"
#include "platform/FileBuffer.h"
#include "platform/FileIO.h"
#include "platform/LargeMemory.h"
#include "platform/Platform.h"
#include "platform/Sanitizer.h"

namespace quarvel {
namespace {

using test::Fields;
using test::TempDir;
using test::XomBuilder;

TEST(PlatformPaths, PartsOfANameFollowTheSystemsSeparators) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"levels/a.xom", "levels/", "a.xom", ".xom"},
      {"d.1/level", "d.1/", "level", ""},
#ifdef _WIN32
      // Either slash separates; a drive colon ends the directory part.
      {"levels\\a.xom", "levels\\", "a.xom", ".xom"},
      {"C:a.b.xom", "C:", "a.b.xom", ".xom"},
      {"C:\\data/levels\\a.XML", "C:\\data/levels\\", "a.XML", ".XML"},
      {"d.1\\level", "d.1\\", "level", ""},
      {"\\\\server\\share\\x.xml", "\\\\server\\share\\", "x.xml", ".xml"},
#else
      // A backslash or colon is part of a POSIX file name.
      {"levels\\a.xom", "", "levels\\a.xom", ".xom"},
      {"C:a.b.xom", "", "C:a.b.xom", ".xom"},
      {"d.1\\level", "", "d.1\\level", ".1\\level"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.path), c.directory);
    EXPECT_EQ(FileNamePart(c.path), c.name);
    EXPECT_EQ(ExtensionOf(c.path), c.extension);
    const std::string name = c.name;
    EXPECT_EQ(ChangeExtension(c.path, ".xml"),
              std::string(c.directory) + name.substr(0, name.size() - std::string(c.extension).size()) + ".xml");
  }
  EXPECT_EQ(WithTrailingSeparator(""), "");
  EXPECT_EQ(WithTrailingSeparator("shots/"), "shots/");
#ifdef _WIN32
  EXPECT_EQ(WithTrailingSeparator("shots"), "shots\\");
  EXPECT_EQ(WithTrailingSeparator("out\\"), "out\\");
  // The image directory defaults to the directory part of the output name.
  EXPECT_EQ(ParseCommandLine({"data\\level.xom", "-out", "C:res\\level.xml"}).image_settings.image_dir, "C:res\\");
  EXPECT_EQ(ParseCommandLine({"data\\level.xom", "-out", "C:level.xml"}).image_settings.image_dir, "C:");
#else
  EXPECT_EQ(WithTrailingSeparator("shots"), "shots/");
  EXPECT_EQ(WithTrailingSeparator("out\\"), "out\\/");
#endif
}

// Names from three scripts, with a space and a non-ASCII sign.
const std::string kDirectoryName = "\xC3\x9Cnic\xC3\xB8" "de-\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";  // Ünicøde-Ωμέγα
const std::string kFileName = "na\xC3\xAFve \xE2\x82\xAC-\xE6\x97\xA5\xE6\x9C\xAC.bin";                // naïve €-日本.bin

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(PathFromUtf8(dir))) {
    const std::u8string name = e.path().filename().u8string();
    names.emplace(name.begin(), name.end());
  }
  return names;
}

TEST(PlatformFiles, NamesOutsideAsciiWorkInEveryFileOperation) {
  TempDir dir;
  const std::string sub = dir / kDirectoryName;
  const std::string file = sub + "/" + kFileName;
  CreateDirectoryOneLevel(sub);
  ASSERT_TRUE(DirectoryExists(sub));
  EXPECT_FALSE(FileExists(sub));

  WriteFileAtomic(file, std::string_view("first"));
  WriteFileAtomic(file, std::string_view("second"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(NamesIn(sub), std::set<std::string>{kFileName});
  EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{kDirectoryName});

  const FileBuffer read = FileBuffer::Read(file);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), read.size()), "second");
  FileBuffer mapped = FileBuffer::ReadWritable(file);
  ASSERT_EQ(mapped.size(), 6u);
  mapped.MutableData()[0] = 'S';  // a copy: the file keeps its bytes
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.data()), mapped.size()), "Second");
  mapped = FileBuffer();
  EXPECT_EQ(dir.Read(kDirectoryName + "/" + kFileName), "second");
  EXPECT_TRUE(SameFile(file, sub + "/./" + kFileName));
  EXPECT_FALSE(SameFile(file, sub));
}

// A large file read for parsing in place with a core to spare has its
// memory made ready on two cores first: the bytes must be the file's, every
// one of them, wherever the halves meet.
TEST(PlatformFiles, ALargeFileReadOnTwoCoresHoldsItsBytes) {
  TempDir dir;
  std::string text(kTwoCoreFaultThreshold + 12345, '\0');
  uint32_t state = 99;
  for (char& c : text) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  dir.Write("large.xml", text);
  for (const bool spare_core : {false, true}) {
    const FileBuffer read = FileBuffer::ReadWritable(dir / "large.xml", spare_core);
    ASSERT_EQ(read.size(), text.size());
    EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(read.data()), read.size()) == text) << spare_core;
  }
}

// Readying memory that already holds bytes (a list's room begins where the
// bytes before it end, inside the same pages) changes none of them.
TEST(PlatformFiles, MemoryReadiedOnTwoCoresKeepsItsBytes) {
  std::vector<uint8_t> bytes(kLargeBufferThreshold * 3 + 4321);
  uint32_t state = 7;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  const std::vector<uint8_t> before = bytes;
  // The whole buffer, and a room of two cores' size that ends before the
  // next large page's border.
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const uintptr_t border = (reinterpret_cast<uintptr_t>(bytes.data()) + kLargePage - 1) & ~(kLargePage - 1);
  uint8_t* const short_room = bytes.data() + (border - reinterpret_cast<uintptr_t>(bytes.data())) + 1;
  for (const bool spare_core : {false, true}) {
    ReadyRoom(bytes.data() + 1, bytes.size() - 1, spare_core);
    ReadyRoom(short_room, kTwoCoreRoom + 4096, spare_core);
    EXPECT_TRUE(bytes == before) << spare_core;
  }
}

// Buffers that grow to megabytes take whole large pages from the system,
// from their first byte on (except under AddressSanitizer, which must see
// them on the heap). A buffer keeps its bytes as it grows from heap room
// into such room, and is freed whole (as valgrind's stage of the suite
// checks).
TEST(PlatformMemory, LargeRoomStartsOnALargePageAndKeepsItsBytes) {
  std::vector<uint8_t, LargeRoomAllocator<uint8_t>> bytes;
  uint32_t state = 3;
  for (const size_t size : {size_t{1000}, kAlignedRoomThreshold - 1, kAlignedRoomThreshold, 3 * kLargePageBytes + 5}) {
    const size_t kept = bytes.size();
    ReserveLarge(bytes, size);
    ASSERT_GE(bytes.capacity(), size);
#ifndef _WIN32  // Windows gives no large pages to ordinary users: its room is not aligned to them
    if (size >= kAlignedRoomThreshold && !kAddressSanitizer) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % kLargePageBytes, 0u) << size;
    }
#endif
    uint32_t check = 3;
    for (size_t i = 0; i < kept; ++i)
      ASSERT_EQ(bytes[i], static_cast<uint8_t>((check = check * 1103515245u + 12345u) >> 24)) << size;
    while (bytes.size() < size) bytes.push_back(static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24));
  }
}

constexpr char kLightScheme[] = R"(<xomSCHM Xgame="WUM">
  <XContainer>
    <XLight guid="{00000000-0000-0000-0000-000000000002}" Xver="1">
      <Value>XFloat</Value>
    </XLight>
  </XContainer>
</xomSCHM>
)";

std::vector<uint8_t> LightXom(float value) {
  return XomBuilder()
      .Type("XLight", 1, 1, test::GuidBytes(0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}))
      .Ctnr(Fields().F32(value))
      .Bytes();
}

TEST(PlatformNumbers, DecimalSeparatorComesFromTheUsersNumberFormat) {
  const char system = SystemDecimalSeparator();
  EXPECT_TRUE(system == '.' || system == ',') << static_cast<int>(system);
  if (const char* expected = std::getenv("QUARVEL_EXPECT_DECIMAL_SEPARATOR")) {
    EXPECT_EQ(system, expected[0]);
  }
  InitDecimalSeparatorFromEnvironment();
  EXPECT_EQ(DecimalSeparator(), system);
  EXPECT_EQ(FormatFloatValue(-2.5f, false), std::string("-2") + system + "5");
  SetDecimalSeparator('.');
}

// The real program writes float text with the user's separator and reads it
// back to the same bits.
TEST(PlatformNumbers, TheProgramWritesFloatsWithTheUsersSeparator) {
  TempDir work, capture;
  work.Write("XOMSCHM.dat", kLightScheme);
  const std::vector<uint8_t> xom = LightXom(0.75f);
  WriteFileAtomic(work / "light.xom", xom);
  test::ProcessResult r = test::RunBinaryIn(QUARVEL_BINARY, work.Path(), {"light.xom"}, capture.Path());
  ASSERT_EQ(r.out, "Xgame = WUM\n... conversion light.xom >> light.xml done.\n") << r.err;
  const std::string archive = work.Read("light.xml");
  EXPECT_NE(archive.find(std::string("<Value>0") + SystemDecimalSeparator() + "75</Value>"), std::string::npos)
      << archive;
  r = test::RunBinaryIn(QUARVEL_BINARY, work.Path(), {"light.xml", "-out", "back.xom"}, capture.Path());
  EXPECT_EQ(work.Read("back.xom"), std::string(xom.begin(), xom.end())) << r.out << r.err;
}

// The real program, on a file and in a directory whose names are outside
// ASCII: the command line reaches it whole, its console lines carry the
// names in UTF-8, and the way back gives the same XOM file.
TEST(PlatformFiles, TheProgramConvertsFilesWithNamesOutsideAscii) {
  TempDir work, capture;
  work.Write("XOMSCHM.dat", kLightScheme);
  const std::string stem = "Z\xC3\xBCrich-\xE6\x97\xA5\xE6\x9C\xAC";  // Zürich-日本
  const std::vector<uint8_t> xom = LightXom(0.75f);
  WriteFileAtomic(work / (stem + ".xom"), xom);

  test::ProcessResult r = test::RunBinaryIn(QUARVEL_BINARY, work.Path(), {stem + ".xom"}, capture.Path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Xgame = WUM\n... conversion " + stem + ".xom >> " + stem + ".xml done.\n");
  EXPECT_TRUE(work.Exists(stem + ".xml"));

  // Back into a new directory named outside ASCII, given with the system's
  // own separator: the directory is made, the file is the one we started from.
  const std::string out = kDirectoryName + kPathSeparator + stem + ".xom";
  r = test::RunBinaryIn(QUARVEL_BINARY, work.Path(), {stem + ".xml", "-out", out}, capture.Path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Xgame = WUM\n... conversion " + stem + ".xml >> " + stem + ".xom done.\n");
  EXPECT_EQ(work.Read(kDirectoryName + "/" + stem + ".xom"), std::string(xom.begin(), xom.end()));
}

}  // namespace
}  // namespace quarvel
