// The file reader of the well-formedness check.
#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"
#include "platform/FileTextReader.h"

namespace quarvel {
namespace {

using test::TempDir;

TEST(ReadFileText, ReadsTheFileFromTheGivenByteInPieces) {
  TempDir dir;
  std::string text = "\xEF\xBB\xBF<a>";
  while (text.size() < 600 * 1024) text += "<b v='0123456789'/>\n";
  text += "</a>";
  dir.Write("big.xml", text);
  XmlTextReader read = ReadFileText(dir / "big.xml", 3);
  std::string got;
  char piece[4000];
  while (auto n = read(piece, sizeof piece)) {
    ASSERT_LE(*n, sizeof piece);
    if (*n == 0) break;
    got.append(piece, *n);
  }
  EXPECT_EQ(got, text.substr(3));
  EXPECT_FALSE(CheckXml(ReadFileText(dir / "big.xml", 3), XmlDocumentKind::Archive));
  // A file that cannot be opened or read gives nothing: the check words it.
  EXPECT_FALSE(ReadFileText(dir / "missing.xml", 0)(piece, sizeof piece).has_value());
  EXPECT_FALSE(ReadFileText(dir.Path(), 0)(piece, sizeof piece).has_value());
  EXPECT_EQ(CheckXml(ReadFileText(dir / "missing.xml", 0), XmlDocumentKind::Scheme)->what,
            "the scheme file could not be read to its end");
}

// Text that starts past the first piece: the skipped bytes span pieces.
TEST(ReadFileText, SkipsBytesBeyondTheFirstPiece) {
  TempDir dir;
  const std::string text(300 * 1024, 'x');
  dir.Write("long.txt", text + "<a/>");
  XmlTextReader read = ReadFileText(dir / "long.txt", text.size());
  char piece[16];
  EXPECT_EQ(read(piece, sizeof piece), 4u);
  EXPECT_EQ(std::string(piece, 4), "<a/>");
  EXPECT_EQ(read(piece, sizeof piece), 0u);
}

}  // namespace
}  // namespace quarvel
