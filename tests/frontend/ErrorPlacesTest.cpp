// The place of an XML-to-XOM run's error, as a value: which file (the
// archive or the scheme), which line and column, which object and field.
// The lines the user reads are made from it (MessagesTest and
// RunXmlToXomTest check those).
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "frontend/Options.h"
#include "frontend/Run.h"
#include "frontend/Runs.h"
#include "scheme/Scheme.h"
#include "support/TempDir.h"
#include "util/Errors.h"

namespace quarvel {
namespace {

constexpr char kScheme[] = R"(<xomSCHM Xgame="WUM">
<XContainer guid="{00000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
  <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1"><Count>XInt</Count></XNode>
  <XGuid guid="{0-0-0-0-0}" Xver="1"/>
</XContainer></xomSCHM>
)";

// The error of converting `archive` (written as run.xml) with kScheme.
RunError ErrorOf(const test::TempDir& dir, const std::string& archive) {
  dir.Write("scheme.xml", kScheme);
  dir.Write("run.xml", archive);
  Settings settings = ParseCommandLine({dir / "run.xml", "-schm", dir / "scheme.xml"});
  pugi::xml_document scheme_document;
  LoadSchemeDocument(settings.scheme_file_name, scheme_document);
  const Scheme scheme(scheme_document.document_element());
  CollectedDiagnostics messages;
  try {
    RunXmlToXom(settings, scheme, messages);
  } catch (const RunError& e) {
    return e;
  }
  ADD_FAILURE() << "no error for " << archive;
  return RunError(ErrorKind::StdoutNeedsOneXom);
}

TEST(ErrorPlaces, NameTheFileLineColumnObjectAndField) {
  const test::TempDir dir;
  struct Case {
    std::string archive;
    ErrorKind kind;
    SourcePlace place;
    std::string object, field;
  } cases[] = {
      // A value that does not write: its element's "<" on the second line.
      {"<xomArchive><xomObjects>\n  <XNode id='a'><Count>one</Count></XNode>\n</xomObjects></xomArchive>",
       ErrorKind::ValueNotWritten, {dir / "run.xml", 2, 17}, R"(<XNode id="a">)", "Count"},
      // A fault of the scheme's type node lies in the scheme file.
      {"<xomArchive><xomObjects>\n<XGuid id='g'/></xomObjects></xomArchive>", ErrorKind::InvalidSchemeValue,
       {dir / "scheme.xml", 4, 3}, "", ""},
      {"<xomArchive>\n<xomTypes/></xomArchive>", ErrorKind::ObjectsNotFound, {dir / "run.xml", 1, 1}, "", ""},
  };
  for (const Case& c : cases) {
    const RunError error = ErrorOf(dir, c.archive);
    EXPECT_EQ(error.Kind(), c.kind) << error.what();
    ASSERT_TRUE(error.Place()) << error.what();
    EXPECT_EQ(error.Place()->file, c.place.file);
    EXPECT_EQ(error.Place()->line, c.place.line) << error.what();
    EXPECT_EQ(error.Place()->column, c.place.column) << error.what();
    EXPECT_EQ(error.Object(), c.object);
    EXPECT_EQ(error.Field(), c.field);
  }
}

}  // namespace
}  // namespace quarvel
