// The wording tables beyond the run's own errors (ErrorsTest): file errors
// and warnings worded by kind as errors are, and the check that keeps each
// table in step with its enum.
#include <gtest/gtest.h>

#include <cstdint>

#include "util/Errors.h"

namespace quarvel {
namespace {

TEST(Wording, FileErrorsAndWarningsAreWordedByKind) {
  const IoError refused(IoErrorKind::CannotOpen, {"in.xml", "Permission denied"});
  EXPECT_STREQ(refused.what(), "Cannot open \"in.xml\": Permission denied");
  EXPECT_EQ(refused.Kind(), IoErrorKind::CannotOpen);
  // The encoding is named twice and given once.
  EXPECT_STREQ(IoError(IoErrorKind::EightBitDeclared, {"a.xml", "UTF-16"}).what(),
               "a.xml:1:1: the XML declaration names UTF-16, but the file is written in 8-bit characters; "
               "write encoding=\"UTF-8\" or save the file as UTF-16");
  EXPECT_STREQ(IoError(IoErrorKind::StandardOutput).what(), "Cannot write the archive to standard output");

  EXPECT_EQ(WarningText(WarningLine::FloatCount, {"XVector3f", "3", "\"1 2\"", "2"}),
            "XVector3f holds 3 numbers, \"1 2\" has 2; those written");
  EXPECT_EQ(WarningText(WarningLine::LoadedFewer, {"2", "3"}), "Warning: Loaded 2 of 3");
  EXPECT_EQ(WarningText(WarningLine::Unreached),
            "no reference reaches this object from the root; its data are not written");
}

// A table words every kind of its enum once, in order, with few enough names.
enum class Probe : uint8_t { First, Second, Count };
constexpr Wording<Probe> kInOrder[] = {{Probe::First, "{a} and {b}, {a}"}, {Probe::Second, "none"}};
constexpr Wording<Probe> kSwapped[] = {{Probe::Second, "none"}, {Probe::First, "{a}"}};
constexpr Wording<Probe> kOneShort[] = {{Probe::First, "{a}"}};
constexpr Wording<Probe> kTooManyNames[] = {{Probe::First, "{a}{b}{c}{d}{e}"}, {Probe::Second, "none"}};

TEST(Wording, TablesAreCheckedAgainstTheirEnum) {
  EXPECT_TRUE(WordsEveryKind(kInOrder));
  EXPECT_FALSE(WordsEveryKind(kSwapped));
  EXPECT_FALSE(WordsEveryKind(kOneShort));
  EXPECT_FALSE(WordsEveryKind(kTooManyNames));
  EXPECT_EQ(NamesIn("{a} and {b}, {a}"), 2u);
}

}  // namespace
}  // namespace quarvel
