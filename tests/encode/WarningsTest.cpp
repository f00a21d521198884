// Warnings of the XML-to-XOM run: one per place where the rules drop,
// default, cut or ignore what an archive says, naming the place, the object
// and the field. The bytes written are those of the rules: each faulty
// archive converts to the same XOM as a clean archive that says what the
// rules made of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode/EncodeSupport.h"
#include "util/Errors.h"

namespace quarvel {
namespace {

constexpr char kScheme[] = R"(<xomSCHM Xgame="WUM"><XContainer guid="{00000000-0000-0000-0000-000000000000}" Xver="1" Xtype="XClass">
  <XNode guid="{00000000-0000-0000-0000-000000000001}" Xver="1">
    <Version>XUInt</Version>
    <Small>XUInt8</Small>
    <Scale>XFloat</Scale>
    <Notes Xtype="XCollection">XString</Notes>
    <Pos>XVector3f</Pos>
    <Light S="XFloat" Mode="XEnum"/>
    <Next href="XNode"/>
    <Packed Xtype="XCollection" Xpack="true">XInt16</Packed>
  </XNode>
</XContainer></xomSCHM>)";

// Two objects, one per line: a refers to b.
const std::string kObjectA =
    R"(<XNode id="a"><Version>3</Version><Small>5</Small><Scale>1.5</Scale><Notes>n</Notes><Pos>1 2 3</Pos>)"
    R"(<Light S="1" Mode="2"/><Next href="b"/><Packed Xpack="2">1 2</Packed></XNode>)";
const std::string kObjectB =
    R"(<XNode id="b"><Version>4</Version><Small>6</Small><Scale>2</Scale><Pos>0 0 0</Pos>)"
    R"(<Light S="0" Mode="0"/><Next/><Packed Xpack="0"></Packed></XNode>)";

std::string ArchiveOf(const std::string& a, const std::string& b, const std::string& more = "") {
  return "<xomArchive><xomObjects>\n" + a + "\n" + b + "\n" + more + "</xomObjects></xomArchive>\n";
}

// `text` with the first `from` replaced by `to`.
std::string With(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The place of the first `marker` in `text` as file "run.xml", counted here
// by hand: lines from 1 at each LF, columns from 1 (the texts are ASCII).
SourcePlace RunXmlPlace(const std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++line, line_start = i + 1;
  return SourcePlace{"run.xml", line, at - line_start + 1};
}

// That place as messages show it: "run.xml:<line>:<column>".
std::string PlaceOf(const std::string& text, const std::string& marker) {
  const SourcePlace place = RunXmlPlace(text, marker);
  return "run.xml:" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

std::vector<std::string> Warnings(const test::Encoded& e) {
  std::vector<std::string> lines;
  for (const Message& m : e.messages.messages)
    if (m.kind == MessageKind::Warning) lines.push_back(m.text);
  return lines;
}

std::string XomOf(const std::string& archive) {
  auto e = test::Encode(kScheme, archive, "run.xml");
  const ByteBuffer bytes = e->doc.SaveToBytes();
  return std::string(bytes.begin(), bytes.end());
}

TEST(EncodeWarnings, OnePerKindWithPlaceObjectAndField) {
  const std::string clean = ArchiveOf(kObjectA, kObjectB);
  ASSERT_TRUE(Warnings(*test::Encode(kScheme, clean, "run.xml")).empty());

  struct Case {
    const char* what;
    std::string archive;
    std::string marker;    // where the warning points
    std::string message;   // after the place
    std::string same_xom;  // a clean archive with the bytes the rules write ("" when none says it)
  };
  const std::string b_with_c = With(kObjectB, "<Next/>", R"(<Next href="c"/>)");
  const Case cases[] = {
      {"text that does not convert", ArchiveOf(With(kObjectA, ">3<", ">three<"), kObjectB), "three",
       R"(<XNode id="a">, field Version: "three" is no XUInt; 0 written)", ArchiveOf(With(kObjectA, ">3<", ">0<"), kObjectB)},
      {"float that does not convert", ArchiveOf(With(kObjectA, "1.5", "1,5,0"), kObjectB), "1,5,0",
       R"(<XNode id="a">, field Scale: "1,5,0" is no XFloat; 0 written)", ArchiveOf(With(kObjectA, "1.5", "0"), kObjectB)},
      {"integer outside its range", ArchiveOf(With(kObjectA, ">5<", ">300<"), kObjectB), "300",
       R"(<XNode id="a">, field Small: 300 is outside the range of XUInt8; its low bits written)",
       ArchiveOf(With(kObjectA, ">5<", ">44<"), kObjectB)},
      {"packed integer outside its range", ArchiveOf(With(kObjectA, ">1 2<", ">1 70000<"), kObjectB), "70000",
       R"(<XNode id="a">, field Packed: 70000 is outside the range of XInt16; its low bits written)",
       ArchiveOf(With(kObjectA, ">1 2<", ">1 4464<"), kObjectB)},
      {"vector with too few numbers", ArchiveOf(With(kObjectA, "1 2 3", "1 2"), kObjectB), "1 2<",
       R"(<XNode id="a">, field Pos: XVector3f holds 3 numbers, "1 2" has 2; those written)", ""},
      {"Xpack that the list does not hold", ArchiveOf(With(kObjectA, R"("2">1 2)", R"("3">1 2)"), kObjectB),
       "<Packed", R"(<XNode id="a">, field Packed: Xpack says 3 values, the text holds 2)", ""},
      {"value attribute left out", ArchiveOf(With(kObjectA, R"( Mode="2")", ""), kObjectB), "<Light",
       R"(<XNode id="a">, field Light: attribute Mode (XEnum) is missing; written as the empty text reads)",
       ArchiveOf(With(kObjectA, R"(Mode="2")", R"(Mode="0")"), kObjectB)},
      {"child that is no field", ArchiveOf(With(kObjectA, "<Notes>", "<Nots>x</Nots><Notes>"), kObjectB), "<Nots>",
       R"(<XNode id="a">: Nots is no field of XNode; ignored)", clean},
      {"attribute that is no field", ArchiveOf(With(kObjectA, R"(id="a")", R"(id="a" Colour="red")"), kObjectB),
       "Colour", R"(<XNode id="a">: attribute Colour is no field of XNode; ignored)", clean},
      {"href that names no object", ArchiveOf(kObjectA, With(kObjectB, "<Next/>", R"(<Next href="Island-9"/>)")),
       "Island-9", R"(<XNode id="b">, field Next: href "Island-9" names no object; written as no reference)", clean},
      {"object of a type not in the list", ArchiveOf(kObjectA, kObjectB, "<XOther id=\"z\"/>\n"), "<XOther",
       R"(<XOther id="z">: XOther is not in the type list; the object is dropped)", clean},
      {"object nothing refers to", ArchiveOf(kObjectA, kObjectB, With(kObjectB, R"(id="b")", R"(id="c")") + "\n"),
       R"(<XNode id="c")", R"(<XNode id="c">: no reference reaches this object from the root; its data are not written)",
       ""},
      {"object without an id", ArchiveOf(kObjectA, kObjectB, With(kObjectB, R"( id="b")", "") + "\n"),
       "<XNode><Version>", R"(<XNode id="">: no reference reaches this object from the root; its data are not written)",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = test::Encode(kScheme, c.archive, "run.xml");
    EXPECT_EQ(Warnings(*e), std::vector<std::string>{"Warning: " + PlaceOf(c.archive, c.marker) + ": " + c.message});
    if (!c.same_xom.empty()) {
      EXPECT_EQ(XomOf(c.archive), XomOf(c.same_xom));
    }
  }
}

TEST(EncodeWarnings, TwoObjectsWithOneId) {
  // The later one in file order is unreachable as well: references reach the first.
  const std::string twin = With(kObjectB, R"(<Version>4)", R"(<Version>9)");
  const std::string archive = ArchiveOf(kObjectA, kObjectB, twin + "\n");
  auto e = test::Encode(kScheme, archive, "run.xml");
  const std::string second = "run.xml:4:1", first = PlaceOf(archive, R"(<XNode id="b")");
  EXPECT_EQ(Warnings(*e),
            (std::vector<std::string>{
                "Warning: " + second + R"(: <XNode id="b">: the object at )" + first +
                    " has this id too; references reach only that one",
                "Warning: " + second +
                    R"(: <XNode id="b">: no reference reaches this object from the root; its data are not written)"}));
}

TEST(EncodeWarnings, TwentyOfAKindThenACount) {
  std::string notes;
  for (int i = 0; i < 25; ++i) notes += "<Nots>" + std::to_string(i) + "</Nots>\n";
  const std::string archive = ArchiveOf(With(kObjectA, "<Notes>", notes + "<Notes>"), kObjectB);
  auto e = test::Encode(kScheme, archive, "run.xml");
  const std::vector<std::string> lines = Warnings(*e);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "Warning: run.xml:2:" + PlaceOf(archive, "<Nots>").substr(10) +
                          R"(: <XNode id="a">: Nots is no field of XNode; ignored)");
  EXPECT_EQ(lines[19].substr(0, 19), "Warning: run.xml:21");
  EXPECT_EQ(lines[20], "Warning: 5 more elements or attributes that are no field (ignored)");
}

// An error names its place too, on the line after its own: the place is
// the error's value (the file, line and column, the object and the field),
// the line is made from it.
TEST(EncodeWarnings, ErrorsCarryTheirPlace) {
  const std::string archive = ArchiveOf(With(kObjectA, ">5<", ">five<"), kObjectB);
  try {
    test::Encode(kScheme, With(archive, "<Small>", "<Small>"), "run.xml");
    FAIL() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(e.Kind(), ErrorKind::ValueNotWritten);
    EXPECT_EQ(e.Args(), (std::vector<std::string>{"XUInt8", "five"}));
    EXPECT_STREQ(e.what(), "Error: Try write XUInt8: five");
    ASSERT_TRUE(e.Place());
    EXPECT_EQ(*e.Place(), RunXmlPlace(archive, "<Small>"));
    EXPECT_EQ(e.Object(), R"(<XNode id="a">)");
    EXPECT_EQ(e.Field(), "Small");
    EXPECT_EQ(e.WhereLine(), "  at " + PlaceOf(archive, "<Small>") + R"( in <XNode id="a">, field Small)");
  }
}

}  // namespace
}  // namespace quarvel
