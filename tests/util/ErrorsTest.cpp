// The run's own errors: a kind and its arguments, worded by one table, and
// the place in an input as a value, shown on the line after the error's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/Diagnostics.h"
#include "util/Errors.h"

namespace quarvel {
namespace {

TEST(RunErrors, ArgumentsGoWhereTheirNamesStand) {
  struct Case {
    RunError error;
    const char* line;
  } cases[] = {
      // The path is named twice and given once.
      {RunError(ErrorKind::UnknownExtension, {"a.txt"}),
       "Error: a.txt is neither a .xom nor a .xml file; to convert it as a XOM file, name it with -xom a.txt"},
      {RunError(ErrorKind::OutputTwice, {"a/x.xom", "b/x.xom", "out/x.xml"}),
       "Error: a/x.xom and b/x.xom would both write out/x.xml"},
      {RunError(ErrorKind::CountPastEnd, {"7", "Items", "XContainer[2]: XNode"}),
       "Error: Count 7 of Items runs past the end of XContainer[2]: XNode"},
      // Arguments are put in as they are, braces and all.
      {RunError(ErrorKind::ValueNotWritten, {"XInt", "{1}"}), "Error: Try write XInt: {1}"},
      {RunError(ErrorKind::SchemeNotFound), "Scheme file not found"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.error.what(), c.line);
  EXPECT_EQ(cases[1].error.Kind(), ErrorKind::OutputTwice);
  EXPECT_EQ(cases[1].error.Args(), (std::vector<std::string>{"a/x.xom", "b/x.xom", "out/x.xml"}));
  // The load's line has no colon and ends in a space, as scripts know it.
  EXPECT_EQ(ErrorText(ErrorKind::LoadFailed, {"read beyond end of data", "3"}),
            "Error \"read beyond end of data\" in LoadXomFileName() on [3] ");
}

TEST(RunErrors, ThePlaceLineIsMadeFromThePlace) {
  RunError error(ErrorKind::PropertyNotFound, {"Count"});
  EXPECT_FALSE(error.Place());
  EXPECT_EQ(error.WhereLine(), "");

  struct Case {
    SourcePlace place;
    std::string object, field;
    const char* line;
  } cases[] = {
      {{"run.xml", 3, 14}, "<XNode id=\"a\">", "Count", "  at run.xml:3:14 in <XNode id=\"a\">, field Count"},
      {{"run.xml", 1, 25}, "<XNode id=\"a\">", "", "  at run.xml:1:25 in <XNode id=\"a\">"},
      {{"run.xml", 1, 25}, "", "Count", "  at run.xml:1:25 in field Count"},
      // A place whose line is not known is the file alone.
      {{"scheme.xml"}, "", "", "  at scheme.xml"},
  };
  for (const Case& c : cases) {
    RunError placed = error;
    placed.Locate(c.place, c.object, c.field);
    EXPECT_EQ(placed.WhereLine(), c.line);
  }
}

TEST(RunErrors, TheInnermostPlaceStays) {
  RunError error(ErrorKind::ValueNotWritten, {"XInt", "one"});
  error.Locate({"run.xml", 2, 7}, "<XNode id=\"a\">", "Count");
  error.Locate({"run.xml", 1, 13});  // an outer catch that knows less
  ASSERT_TRUE(error.Place());
  EXPECT_EQ(*error.Place(), (SourcePlace{"run.xml", 2, 7}));
  EXPECT_EQ(error.Object(), "<XNode id=\"a\">");
  EXPECT_EQ(error.Field(), "Count");
}

TEST(RunErrors, AReportCarriesThePlaceWithTheLine) {
  RunError error(ErrorKind::NoObjectOfTypeTable);
  error.Locate({"run.xml", 1, 13});
  CollectedDiagnostics messages;
  ReportRunError(error, messages);
  EXPECT_EQ(messages.Lines(), "Error: No object in xomObjects has a type of the type table\n  at run.xml:1:13\n");
  ASSERT_TRUE(messages.messages[0].place);
  EXPECT_EQ(*messages.messages[0].place, (SourcePlace{"run.xml", 1, 13}));

  CollectedDiagnostics unplaced;
  ReportRunError(RunError(ErrorKind::SchemeNotFound), unplaced);
  EXPECT_EQ(unplaced.Lines(), "Scheme file not found\n");
  EXPECT_FALSE(unplaced.messages[0].place);
}

}  // namespace
}  // namespace quarvel
