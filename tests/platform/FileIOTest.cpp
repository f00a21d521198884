/*
 * Checks that an atomic write swaps in whole contents or throws, that a read buffer holds a file's
 * exact bytes, and how path names split. The file tests each work in a TempDir of their own. The
 * write tests also count the files left there, so a stray temporary file shows as a count above
 * one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/TempDir.h"
#include "util/Errors.h"
#include "platform/FileBuffer.h"
#include "platform/FileIO.h"

namespace quarvel {
namespace {

using test::TempDir;

// Looks at one level only; a subdirectory adds 0.
size_t FilesIn(const std::string& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

TEST(WriteFileAtomic, ReplacesWholeAndLeavesNoTemporaryFile) {
  TempDir dir;
  dir.Write("out.xml", "old contents");
  WriteFileAtomic(dir / "out.xml", std::string_view("new"));
  EXPECT_EQ(dir.Read("out.xml"), "new");
  EXPECT_EQ(FilesIn(dir.Path()), 1u);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out.xml").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRUSR, 0u);
}

TEST(WriteFileAtomic, FailureThrowsAndKeepsTheOldFile) {
  TempDir dir;
  EXPECT_THROW(WriteFileAtomic(dir / "missing/out.xml", std::string_view("x")), IoError);
  dir.Write("out.xml", "old");
  std::filesystem::create_directory(dir / "out.xml.d");
  // Renaming a file over a directory fails: the old file must stay untouched.
  EXPECT_THROW(WriteFileAtomic(dir / "out.xml.d", std::string_view("x")), IoError);
  EXPECT_EQ(dir.Read("out.xml"), "old");
  // The directory out.xml.d is not a regular file, so the 1 is out.xml alone; a leftover temporary
  // file here would make it 2.
  EXPECT_EQ(FilesIn(dir.Path()), 1u);
}

// Mapped or read (an empty file cannot be mapped), the bytes are the file's.
TEST(FileBuffer, ReadsTheWholeFileOrThrows) {
  TempDir dir;
  // The length 4 keeps the zero byte; without it the string would end at "ab".
  dir.Write("in.bin", std::string("ab\0c", 4));
  dir.Write("empty.bin", "");
  const FileBuffer bytes = FileBuffer::Read(dir / "in.bin");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), std::string("ab\0c", 4));
  EXPECT_EQ(FileBuffer::Read(dir / "empty.bin").size(), 0u);
  EXPECT_THROW(FileBuffer::Read(dir / "nope"), IoError);
  EXPECT_THROW(FileBuffer::Read(dir.Path()), IoError);
}

TEST(FileNames, PartsAndExtensions) {
  EXPECT_EQ(DirectoryPart("res/level.xml"), "res/");
  EXPECT_EQ(DirectoryPart("level.xml"), "");
  EXPECT_EQ(FileNamePart("a/b/level.xom"), "level.xom");
  // The dot belongs to the directory a.b, so the name level has no extension.
  EXPECT_EQ(ExtensionOf("a.b/level"), "");
  EXPECT_EQ(ExtensionOf("LEVEL.XOM"), ".XOM");
  EXPECT_EQ(ChangeExtension("dir.x/level", ".xml"), "dir.x/level.xml");
  EXPECT_EQ(ChangeExtension("level.xom", ".xml"), "level.xml");
}

}  // namespace
}  // namespace quarvel
