// An output never replaces its own input.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "frontend/OutputName.h"
#include "frontend/Options.h"
#include "support/TempDir.h"
#include "util/Errors.h"

namespace quarvel {
namespace {

TEST(FrontendOutputName, DerivedOrGivenName) {
  EXPECT_EQ(OutputNameFor(ParseCommandLine({"d/level.xom"}), ".xml"), "d/level.xml");
  EXPECT_EQ(OutputNameFor(ParseCommandLine({"d/level"}), "_GUID.xml"), "d/level_GUID.xml");
  EXPECT_EQ(OutputNameFor(ParseCommandLine({"d/level.xom", "-out", "x.y"}), ".xml"), "x.y");
  // "-out" recognised without a value: the output option is on, the name is the input's.
  EXPECT_EQ(OutputNameFor(ParseCommandLine({"d/level.xom", "-out"}), ".xml"), "d/level.xom");
}

TEST(FrontendOutputName, RefusesEveryNameOfTheInput) {
  test::TempDir dir;
  dir.Write("level.xml", "<x/>");
  std::filesystem::create_hard_link(dir / "level.xml", dir / "hard.xml");
  std::vector<std::string> same_names = {dir / "level.xml", dir.Path() + "/./level.xml", dir.Path() + "//level.xml",
                                         dir / "hard.xml"};
  // Windows lets only privileged users make symbolic links.
  std::error_code no_link;
  std::filesystem::create_symlink(dir / "level.xml", dir / "soft.xml", no_link);
  if (!no_link) same_names.push_back(dir / "soft.xml");
  Settings s = ParseCommandLine({"-xom", dir / "level.xml"});

  for (const std::string& name : same_names) {
    SCOPED_TRACE(name);
    try {
      CheckedOutputName(s, name);
      ADD_FAILURE() << "accepted";
    } catch (const RunError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Error: ", 0), 0u) << e.what();
    }
  }
  // The -xom case: the derived name of an .xml input is the input itself.
  EXPECT_THROW(CheckedOutputName(s, OutputNameFor(s, ".xml")), RunError);

  EXPECT_EQ(CheckedOutputName(s, dir / "level.xom"), dir / "level.xom");
  EXPECT_EQ(CheckedOutputName(s, dir / "missing/level.xml"), dir / "missing/level.xml");
}

}  // namespace
}  // namespace quarvel
