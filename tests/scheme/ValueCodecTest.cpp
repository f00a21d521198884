/*
 * Checks the value codec in both directions: bytes to text through ReadValue, AppendPackedText and
 * PackedList, and text to bytes through WriteValue and WritePacked. A fixture supplies the
 * document, whose string table turns string indices into text, and the container named in read
 * errors; most tests go through its helpers and compare the result with a table of literal cases.
 * The list paths are also checked against the single-value path, item by item, over long inputs
 * generated from fixed seeds, so that a failure repeats. Two last tests check the tokenizer and
 * the integer parsers on their own.
 */
#include "scheme/ValueCodec.h"

#include <random>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "util/Errors.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

// GoogleTest builds a new fixture for each test, so strings one test adds to the table, or a
// precision flag it sets, don't reach the next.
class ValueCodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The separator is set through a free function, not through the document, so it is set before
    // each test; the expected texts are written with a point.
    SetDecimalSeparator('.');
    // The order matters: the tests expect "hello" at index 1, while index 0 reads as the empty
    // string.
    doc_.Handle.Strings.Append("hello");
    doc_.Handle.Strings.Append("two words");
    // The index and type are what the read errors quote, as in "XContainer[7]: PlayerList".
    container_.Index = 7;
    container_.XType = PlayerList;
  }

  // Reads one value from the start of the bytes. If ReadValue throws, the exception passes through
  // and consumed keeps its old value.
  std::string Read(ValueType type, const ByteBuffer& bytes, size_t* consumed = nullptr) {
    ByteReader reader(bytes.data(), bytes.size());
    std::string text;
    ReadValue(type, reader, text, ValueReadContext{doc_, container_, {}, full_precision_});
    if (consumed) *consumed = reader.Pos();
    return text;
  }

  // Turns count items into list text, starting from an empty string. The end check makes a list
  // that leaves bytes unread fail its test even when the text is right; a throwing call never gets
  // there, so error tests see just the exception.
  std::string Packed(ValueType type, uint32_t count, const ByteBuffer& bytes,
                     const ImageExtractHook* hook = nullptr) {
    ByteReader reader(bytes.data(), bytes.size());
    std::string text;
    AppendPackedText(type, count, reader, text, ValueReadContext{doc_, container_, {}, full_precision_}, hook);
    EXPECT_TRUE(reader.AtEnd());
    return text;
  }

  // Writing an XString may add the text to the string table of doc_, so later calls in the same
  // test can find it there.
  ByteBuffer Write(ValueType type, std::string_view text) {
    ByteBuffer out;
    WriteValue(type, text, out, doc_);
    return out;
  }

  TXom doc_;
  TContainer container_;
  // Put into the read context at each call, so a test can switch it between two reads.
  bool full_precision_ = false;
};

// Serves both as input for reads and as the expected result of writes, so float cases needn't
// spell out their bytes.
ByteBuffer FloatBytes(std::initializer_list<float> values) {
  ByteBuffer out;
  for (float f : values) AppendF32(out, f);
  return out;
}

// Runs f and returns the message of the RunError it throws. Other exception types are not turned
// into text unless they derive from RunError, and a run without an error gives a marker that no
// expected message equals.
std::string RunErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RunError& e) {
    return e.what();
  }
  return "(no error)";
}

// Each case checks the text and also how many bytes were taken, since a wrong count would shift
// the values read after it.
TEST_F(ValueCodecTest, ReadsEveryType) {
  struct Case {
    ValueType type;
    ByteBuffer bytes;
    const char* text;
  };
  // Numbers are stored low byte first: FB FF FF FF is 0xFFFFFFFB, which is -5 as signed, and 0A 00
  // FF 00 prints as 00FF000A. In a GUID the first three fields are reversed in the same way (78 56
  // 34 12 gives 12345678), but the last eight bytes print in the order they are stored.
  const Case cases[] = {
      {ValueType::XInt, {0xFB, 0xFF, 0xFF, 0xFF}, "-5"},
      {ValueType::XUInt, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},  // the 32 bits as signed
      {ValueType::XEnum, {0x02, 0x00, 0x00, 0x00}, "2"},
      {ValueType::XInt8, {0xFF}, "-1"},
      {ValueType::XUInt8, {0xFF}, "255"},
      {ValueType::XInt16, {0x00, 0x80}, "-32768"},
      {ValueType::XUInt16, {0x00, 0x80}, "32768"},
      {ValueType::XUIntHex, {0x0A, 0x00, 0xFF, 0x00}, "00FF000A"},
      {ValueType::XColor4ub, {0x11, 0x22, 0x33, 0x44}, "44332211"},
      {ValueType::XBool, {0x02}, "true"},
      {ValueType::XBool, {0x00}, "false"},
      {ValueType::XString, {0x01}, "hello"},
      {ValueType::XString, {0x00}, ""},
      {ValueType::XString, {0x09}, ""},  // beyond the table
      {ValueType::XFloat, FloatBytes({0.1f}), "0.1"},
      {ValueType::XVector2f, FloatBytes({1, -2.5f}), "1 -2.5"},
      {ValueType::XVector3f, FloatBytes({1, 2, 3}), "1 2 3"},
      {ValueType::XGUID,
       {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x01, 0x02, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8},
       "{12345678-9ABC-DEF0-0102-A3B4C5D6E7F8}"},
  };
  for (const Case& c : cases) {
    size_t consumed = 0;
    EXPECT_EQ(Read(c.type, c.bytes, &consumed), c.text) << ValueTypeName(c.type);
    EXPECT_EQ(consumed, c.bytes.size()) << ValueTypeName(c.type);
  }
  ByteBuffer sixteen = FloatBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(Read(ValueType::XMatrix, sixteen), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
  // Not a value type, and XBase64Byte outside a packed list: nothing read.
  size_t consumed = 9;
  // consumed starts at 9, so the 0 expected next must come from the reader and not from the
  // starting value.
  EXPECT_EQ(Read(ValueType::None, {1, 2}, &consumed), "");
  EXPECT_EQ(consumed, 0u);
  EXPECT_EQ(Read(ValueType::XBase64Byte, {1, 2}, &consumed), "");
  EXPECT_EQ(consumed, 0u);
}

// 16777216 has eight digits. With the flag they stay, as does the sign of a negative zero; without
// it the number is rounded to seven digits, 1.677722E7, and -0 becomes 0.
TEST_F(ValueCodecTest, FullPrecisionFlagReachesFloats) {
  full_precision_ = true;
  EXPECT_EQ(Read(ValueType::XFloat, FloatBytes({16777216.0f})), "16777216");
  EXPECT_EQ(Read(ValueType::XVector2f, FloatBytes({-0.0f, 16777216.0f})), "-0 16777216");
  full_precision_ = false;
  EXPECT_EQ(Read(ValueType::XVector2f, FloatBytes({-0.0f, 16777216.0f})), "0 1.677722E7");
}

TEST_F(ValueCodecTest, ReadingPastTheContainerEndIsTheRunsError) {
  const std::string line = "Error: Out of container when read XFloat of XContainer[7]: PlayerList";
  EXPECT_EQ(RunErrorOf([&] { Read(ValueType::XFloat, {1, 2}); }), line);
  // Two floats are there and the third is missing: the error names the whole type, not the float
  // that ran out.
  EXPECT_EQ(RunErrorOf([&] { Read(ValueType::XVector3f, FloatBytes({1, 2})); }),
            "Error: Out of container when read XVector3f of XContainer[7]: PlayerList");
  // The high bit of 0x81 says that another byte of the index follows, and there is none.
  EXPECT_EQ(RunErrorOf([&] { Read(ValueType::XString, {0x81}); }),
            "Error: Out of container when read XString of XContainer[7]: PlayerList");
  // A packed count that the container cannot hold.
  EXPECT_EQ(RunErrorOf([&] { Packed(ValueType::XFloat, 3, FloatBytes({1, 2})); }), line);
  // The largest possible count against two bytes must end in the usual error, not in an attempt to
  // make room for it.
  EXPECT_EQ(RunErrorOf([&] { Packed(ValueType::XBase64Byte, 0xFFFFFFFF, {1, 2}); }),
            "Error: Out of container when read XBase64Byte of XContainer[7]: PlayerList");
}

TEST_F(ValueCodecTest, FailureInsideTheImageHandOffIsATryRead) {
  // The two bytes are there to be read, so the failure comes from the hook. The message therefore
  // says "Try read" instead of "Out of container", and the hook's own text "bad" is not part of
  // it.
  ImageExtractHook failing = [](std::span<const uint8_t>) -> std::string { throw std::runtime_error("bad"); };
  EXPECT_EQ(RunErrorOf([&] { Packed(ValueType::XBase64Byte, 2, {1, 2}, &failing); }),
            "Error: Try read XBase64Byte of XContainer[7]: PlayerList");
  // Running out of memory is no fault of the data: it is not reported as one.
  ImageExtractHook exhausted = [](std::span<const uint8_t>) -> std::string { throw std::bad_alloc(); };
  // Checked by type and not through RunErrorOf, because the exception must come out unchanged.
  EXPECT_THROW(Packed(ValueType::XBase64Byte, 2, {1, 2}, &exhausted), std::bad_alloc);
}

TEST_F(ValueCodecTest, WritesEveryType) {
  struct Case {
    ValueType type;
    const char* text;
    ByteBuffer bytes;
  };
  // Values wider than the type keep their low bits: 300 is 0x12C and leaves 0x2C, or 44; 65537 is
  // 0x10001 and leaves 1; 4294967298 is 2^32 + 2 and leaves 2. XUInt reads leniently, so "twelve"
  // gives 0, where XInt would refuse it. A comma counts as a decimal point, so "1,5" is 1.5, but
  // "1,234.5" has two separators and gives 0. A vector writes one float per token, so two tokens
  // give 8 bytes and an empty text none.
  const Case cases[] = {
      {ValueType::XInt, "-5", {0xFB, 0xFF, 0xFF, 0xFF}},
      {ValueType::XInt, "+12", {12, 0, 0, 0}},
      {ValueType::XUInt8, "300", {44}},  // cut to the width, no range check
      {ValueType::XInt8, "-1", {0xFF}},
      {ValueType::XInt16, "65537", {1, 0}},
      {ValueType::XUInt16, "-1", {0xFF, 0xFF}},
      {ValueType::XUInt, "-1", {0xFF, 0xFF, 0xFF, 0xFF}},
      {ValueType::XUInt, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}},
      {ValueType::XUInt, " \t12\r\n", {12, 0, 0, 0}},
      {ValueType::XUInt, "$10", {16, 0, 0, 0}},
      {ValueType::XUInt, "4294967298", {2, 0, 0, 0}},  // low 32 bits
      {ValueType::XUInt, "twelve", {0, 0, 0, 0}},     // does not convert: 0, no message
      {ValueType::XUInt, "", {0, 0, 0, 0}},
      {ValueType::XEnum, "3", {3, 0, 0, 0}},
      {ValueType::XUIntHex, "FF00FF00", {0x00, 0xFF, 0x00, 0xFF}},
      {ValueType::XUIntHex, "1ff00ff00", {0x00, 0xFF, 0x00, 0xFF}},  // wider than 32 bits
      {ValueType::XUIntHex, "xyz", {0, 0, 0, 0}},
      {ValueType::XUIntHex, "", {0, 0, 0, 0}},
      {ValueType::XColor4ub, "44332211", {0x11, 0x22, 0x33, 0x44}},
      {ValueType::XBool, "true", {1}},
      {ValueType::XBool, "FALSE", {0}},
      {ValueType::XBool, "TrUe", {1}},
      {ValueType::XBool, "0", {0}},
      {ValueType::XBool, "7", {1}},
      {ValueType::XString, "", {0}},
      {ValueType::XString, "hello", {1}},
      {ValueType::XFloat, "1,5", FloatBytes({1.5f})},
      {ValueType::XFloat, "1,234.5", FloatBytes({0.0f})},
      {ValueType::XFloat, "", FloatBytes({0.0f})},
      {ValueType::XFloat, "-0", FloatBytes({-0.0f})},
      {ValueType::XVector3f, "1 2.5  -3", FloatBytes({1, 2.5f, -3})},
      {ValueType::XVector3f, "1 2", FloatBytes({1, 2})},  // token count not checked
      {ValueType::XVector3f, "", {}},
      {ValueType::XGUID,
       "{12345678-9abc-DEF0-0102-a3b4c5d6e7f8}",
       {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x01, 0x02, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}},
      {ValueType::XGUID,
       "\n  {12345678-9abc-DEF0-0102-a3b4c5d6e7f8}\t\n",
       {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x01, 0x02, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}},
      {ValueType::XBase64Byte, "TWFu", {}},
      {ValueType::None, "1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(c.type, c.text), c.bytes) << ValueTypeName(c.type) << " " << c.text;
}

// A value attribute left out reaches the codec as an empty text without
// data (a null pointer and no characters). Every type, single and packed,
// must write exactly what a written-out "" gives, or refuse it alike.
TEST_F(ValueCodecTest, AnEmptyTextWithoutDataWritesAsTheEmptyText) {
  // Holds bytes and error together, so that two refusals count as equal only when the message and
  // the bytes written before it agree.
  struct Outcome {
    ByteBuffer bytes;
    std::string error;
    bool operator==(const Outcome&) const = default;
  };
  auto write = [&](ValueType type, std::string_view text, bool packed) {
    Outcome o;
    // The codec writes straight into o.bytes, so whatever it wrote before throwing is still there
    // to compare.
    o.error = RunErrorOf([&] {
      if (packed)
        WritePacked(type, text, o.bytes, doc_);
      else
        WriteValue(type, text, o.bytes, doc_);
    });
    return o;
  };
  const std::string written_out;  // "", with a data pointer of its own
  // Without this the two sides could both be null views and the comparison would prove nothing.
  ASSERT_NE(written_out.data(), nullptr);
  // Walks the enum by number, so it relies on the values from XInt to XKey having no gaps; a type
  // added outside that span is not tested here.
  for (int t = static_cast<int>(ValueType::XInt); t <= static_cast<int>(ValueType::XKey); ++t) {
    const auto type = static_cast<ValueType>(t);
    for (bool packed : {false, true}) {
      EXPECT_EQ(write(type, std::string_view(), packed), write(type, written_out, packed))
          << ValueTypeName(type) << (packed ? " packed" : "");
    }
  }
  // The loop shows only that both texts act alike. This pins down what they do for a float: write
  // 0.0.
  EXPECT_EQ(write(ValueType::XFloat, std::string_view(), false).bytes, FloatBytes({0.0f}));
}

TEST_F(ValueCodecTest, NewStringsGoToTheStringTable) {
  ByteBuffer out = Write(ValueType::XString, "new text");
  // The index is small enough for one byte, so out[0] can be used as the index itself.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(doc_.Handle.Strings.Get(out[0]), "new text");
  // The second write must find the string and give the same index, not append a duplicate.
  EXPECT_EQ(Write(ValueType::XString, "new text"), out);
}

TEST_F(ValueCodecTest, RejectedTextsAreTheRunsError) {
  struct Case {
    ValueType type;
    const char* text;
  };
  // The signed and the narrow integer types are strict: "2147483648" is one above the 32-bit
  // maximum, and "$10" is refused here although XUInt takes it as 16. The last GUID has the right
  // length and shape but ends in G, which is no hex digit.
  const Case cases[] = {
      {ValueType::XInt, ""},          {ValueType::XInt, "abc"},        {ValueType::XInt, "2147483648"},
      {ValueType::XInt, "1.5"},       {ValueType::XInt8, "$10"},       {ValueType::XUInt8, ""},
      {ValueType::XInt16, "1 2"},     {ValueType::XUInt16, "++1"},     {ValueType::XBool, ""},
      {ValueType::XBool, "yes"},      {ValueType::XGUID, ""},          {ValueType::XGUID, "{1234}"},
      {ValueType::XGUID, "{12345678-9ABC-DEF0-0102-A3B4C5D6E7FG}"},
  };
  for (const Case& c : cases) {
    // The message quotes the text as it was given, so an empty text leaves it ending in a colon
    // and a blank.
    EXPECT_EQ(RunErrorOf([&] { Write(c.type, c.text); }),
              "Error: Try write " + std::string(ValueTypeName(c.type)) + ": " + c.text);
  }
}

TEST_F(ValueCodecTest, RoundTripsOfTheDocumentedExamples) {
  // The bytes read as "-1", which must write back as the same 32 set bits.
  EXPECT_EQ(Write(ValueType::XUInt, Read(ValueType::XUInt, {0xFF, 0xFF, 0xFF, 0xFF})),
            (ByteBuffer{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Write(ValueType::XColor4ub, Read(ValueType::XColor4ub, {0x11, 0x22, 0x33, 0x44})),
            (ByteBuffer{0x11, 0x22, 0x33, 0x44}));
  // This trip does not keep the byte: 2 reads as "true", and "true" writes 1.
  EXPECT_EQ(Write(ValueType::XBool, Read(ValueType::XBool, {2})), (ByteBuffer{1}));
  // NaN is written "NAN" and infinities "INF" / "-INF"; all read back as what
  // they stand for.
  ByteBuffer special = FloatBytes({std::nanf(""), INFINITY, -INFINITY});
  std::string text = Read(ValueType::XVector3f, special);
  EXPECT_EQ(text, "NAN INF -INF");
  ByteBuffer back = Write(ValueType::XVector3f, text);
  // Stops the test here if bytes are missing, since the three reads below need 12.
  ASSERT_EQ(back.size(), 12u);
  ByteReader r(back.data(), back.size());
  // NaN is unequal to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(r.F32()));
  EXPECT_EQ(r.F32(), INFINITY);
  EXPECT_EQ(r.F32(), -INFINITY);
}

TEST_F(ValueCodecTest, PackedText) {
  EXPECT_EQ(Packed(ValueType::XFloat, 3, FloatBytes({1, 2.5f, -3})), "1 2.5 -3");
  EXPECT_EQ(Packed(ValueType::XFloat, 0, {}), "");
  // Vectors in a list are not marked off from each other: two of them read as six numbers in a
  // row.
  EXPECT_EQ(Packed(ValueType::XVector3f, 2, FloatBytes({1, 2, 3, 4, 5, 6})), "1 2 3 4 5 6");
  EXPECT_EQ(Packed(ValueType::XUInt8, 3, {1, 2, 255}), "1 2 255");
  EXPECT_EQ(Packed(ValueType::XBase64Byte, 3, {'M', 'a', 'n'}), "TWFu");

  ImageExtractHook hook = [](std::span<const uint8_t> bytes) { return " image of " + std::to_string(bytes.size()) + " "; };
  // The hook returns its text with a blank at each end, and the result has neither: the ends are
  // trimmed.
  EXPECT_EQ(Packed(ValueType::XBase64Byte, 3, {'M', 'a', 'n'}, &hook), "image of 3");

  // Appends: what the output held before stays.
  std::string text = "x=";
  ByteBuffer bytes = FloatBytes({4});
  ByteReader reader(bytes.data(), bytes.size());
  // Called directly because the Packed helper starts from an empty string and could not show that
  // the old text stays.
  AppendPackedText(ValueType::XFloat, 1, reader, text, ValueReadContext{doc_, container_, {}, full_precision_});
  EXPECT_EQ(text, "x=4");

  // Writing back: six floats from two XVector3f texts, bytes from Base64.
  ByteBuffer out;
  WritePacked(ValueType::XVector3f, "1 2 3 4 5 6", out, doc_);
  EXPECT_EQ(out, FloatBytes({1, 2, 3, 4, 5, 6}));
  out.clear();
  WritePacked(ValueType::XUInt8, "1 2 255 300", out, doc_);
  // List items are cut to the width just as single values are: 300 becomes 44.
  EXPECT_EQ(out, (ByteBuffer{1, 2, 255, 44}));
  out.clear();
  // A line break within the Base64 text is skipped, so wrapped text decodes like "TWFu".
  WritePacked(ValueType::XBase64Byte, "TW\nFu", out, doc_);
  EXPECT_EQ(out, (ByteBuffer{'M', 'a', 'n'}));
  out.clear();
  // The hook gets the Base64 text before decoding, so it sees four characters, not three bytes,
  // and what it appends is the whole output.
  ImageInsertHook insert = [](std::string_view base64, ByteBuffer& o) { o.push_back(static_cast<uint8_t>(base64.size())); };
  WritePacked(ValueType::XBase64Byte, "TWFu", out, doc_, &insert);
  EXPECT_EQ(out, (ByteBuffer{4}));
  out.clear();
  WritePacked(ValueType::None, "1 2", out, doc_);
  EXPECT_TRUE(out.empty());
}

// Packed lists are written in chunks straight into the text: each item must
// read exactly as the value on its own does, across chunk boundaries.
TEST_F(ValueCodecTest, PackedListsMatchSingleValues) {
  // Pairs each type with the bytes one item takes, which is how the loop below cuts the buffer
  // into single values. XString has no place here, as its indices vary in length.
  const std::pair<ValueType, size_t> types[] = {
      {ValueType::XInt, 4},      {ValueType::XUInt, 4},     {ValueType::XEnum, 4},   {ValueType::XInt8, 1},
      {ValueType::XUInt8, 1},    {ValueType::XInt16, 2},    {ValueType::XUInt16, 2}, {ValueType::XUIntHex, 4},
      {ValueType::XColor4ub, 4}, {ValueType::XBool, 1},     {ValueType::XFloat, 4},  {ValueType::XVector3f, 12},
      {ValueType::XMatrix, 64},  {ValueType::XGUID, 16}};
  uint32_t state = 12345;
  for (auto [type, size] : types) {
    const uint32_t count = 1300;               // more than two chunks
    ByteBuffer bytes;
    for (size_t i = 0; i < size * count; ++i) {
      state = state * 1103515245u + 12345u;
      // Takes a higher byte of the state, because the low bits of such a generator repeat after a
      // short period.
      bytes.push_back(static_cast<uint8_t>(state >> 16));
    }
    std::string expected;
    for (uint32_t i = 0; i < count; ++i) {
      ByteBuffer item(bytes.begin() + i * size, bytes.begin() + (i + 1) * size);
      if (i) expected += ' ';
      expected += Read(type, item);
    }
    EXPECT_EQ(Packed(type, count, bytes), expected) << ValueTypeName(type);
  }
}

// Large lists get their text at the save, slice by slice: the slices joined
// must be the list's text, whatever the type's width and wherever the last
// slice ends; types whose text could hold a blank are not sliced.
TEST_F(ValueCodecTest, PackedListSlicesJoinToTheWholeText) {
  const ValueType sliced[] = {ValueType::XInt,      ValueType::XUInt8,    ValueType::XInt16, ValueType::XFloat,
                              ValueType::XVector3f, ValueType::XMatrix34, ValueType::XBase64Byte};
  uint32_t state = 777;
  for (ValueType type : sliced)
    for (const bool full : {false, true}) {
      const size_t width = TraitsOf(type).packed_width;
      // For four-byte floats this is 614400 / 4 + 7 = 153607 items. The seven extra items keep the
      // data from ending evenly at 600 KiB.
      const uint32_t count = static_cast<uint32_t>((size_t{600} << 10) / width + 7);  // three slices and a piece
      ByteBuffer bytes(size_t{count} * width);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
      // The flag must be set in both places: Packed takes it from the fixture, and the list takes
      // it from its own field below.
      full_precision_ = full;
      const PackedList list{type, bytes, full};
      // With fewer slices the joined text would say little about the borders between them.
      ASSERT_GE(list.SliceCount(), 3u) << ValueTypeName(type);
      std::string joined;
      // Slices are appended in order with nothing put between them, so the blanks at the borders
      // must come from the slices themselves.
      for (size_t k = 0; k < list.SliceCount(); ++k) list.AppendSlice(k, joined);
      EXPECT_EQ(joined, Packed(type, count, bytes)) << ValueTypeName(type) << (full ? " -xfloat" : "");
    }
  for (ValueType type : {ValueType::XString, ValueType::XGUID, ValueType::XBool, ValueType::XColor4ub})
    EXPECT_FALSE(PackedList::Slices(type)) << ValueTypeName(type);
}

// Float lists are read in one pass with a fast path for plain decimals:
// every token must give what reading it on its own gives, whatever the
// token's shape and the blanks around it.
TEST_F(ValueCodecTest, PackedFloatsReadLikeSingleTokens) {
  // Several pieces sit at rounding borders: 16777217 is halfway between two floats,
  // 9007199254740993 is 2^53 + 1 and has no exact double, and 1.00000005960464477539062 is just
  // below the middle between 1 and the next float. 1e-46 is smaller than the smallest float and
  // 3.4028236e38 is just beyond the largest. Others are malformed or quoted, so the fast path has
  // to leave them to the general reading.
  const char* pieces[] = {"0",     "-0",   "7",     "-12.5",    "3,25",     ".5",    "5.",   "-.",  "-",
                          "1e3",   "2E-2", "+4.5",  "1.2.3",    "12a",      "NAN",   "-inf", "\"1.5\"", "\"\"",
                          "0.000000000000000000000001", "123456789012345678901234", "16777217", "9007199254740993",
                          "0.1000000000000000055511151231257827", "1.00000005960464477539062", "1e-46", "3.4028236e38",
                          // at the edges of the run reader's shape: 15 and 16 bytes, 8 and 9 digits on either side
                          // of the point, 16 digits above 2^53, bytes of UTF-8 and control bytes
                          "12345678.123456", "-12345678.123456", "12345678.1234567", "123456789.5", "1.123456789",
                          "99999999.99999999", "-0.00000001", "7!", "1\xC3\xA9", "\xC3\xA9", "2\x01", "1.5\x7F"};
  const char* blanks[] = {" ", "  ", "\t", "\n", "\r\n "};
  // The standard fixes the output of mt19937, and taking remainders instead of using a
  // distribution keeps the texts the same with each standard library.
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);  // runs longer than the run reader's window
    for (int i = 0; i < n; ++i) {
      // Later tokens need a blank before them or they would merge; the first has one about half
      // the time, to cover leading blanks.
      if (i || rng() % 2) text += blanks[rng() % std::size(blanks)];
      if (rng() % 3 == 0) {
        text += pieces[rng() % std::size(pieces)];
      } else {  // a random plain decimal of up to 21 digits
        if (rng() % 2) text += '-';
        const int digits = 1 + static_cast<int>(rng() % 21);
        // Ranges from 0 to digits + 1. With three digits, 0 gives ".ddd", 1 and 2 put the point
        // inside, and 3 and 4 are never reached by the loop and give a whole number.
        const int point = static_cast<int>(rng() % (digits + 2));
        for (int d = 0; d < digits; ++d) {
          if (d == point) text += '.';
          text += static_cast<char>('0' + rng() % 10);
        }
      }
    }
    ByteBuffer expected;
    // The reference goes token by token through the general parser. Comparing bytes afterwards
    // also catches a lost sign of zero, which comparing floats would miss.
    ForEachToken(text, [&](std::string_view token) { AppendF32(expected, ParseFloatValue(token)); });
    ByteBuffer packed;
    WritePacked(ValueType::XFloat, text, packed, doc_);
    ASSERT_EQ(packed, expected) << '"' << text << '"';
    ByteBuffer vectors;
    // The number of tokens is often no multiple of three, and a vector list must still write the
    // same floats as a float list.
    WritePacked(ValueType::XVector3f, text, vectors, doc_);
    ASSERT_EQ(vectors, expected) << '"' << text << '"';
  }
}

// Integer lists have the same one-pass reading: each token must give the
// bytes (or the error) that writing it on its own gives.
TEST_F(ValueCodecTest, PackedIntegersReadLikeSingleTokens) {
  // Holds values on both sides of the 32-bit limits and of nine digits, and forms such as "$1F"
  // that XUInt takes and XInt refuses. The empty piece adds no token, just a longer run of blanks.
  const char* pieces[] = {"0",   "-0",  "+5",   "007",        "999999999", "1000000000", "-2147483648", "2147483648",
                          "300", "-1",  "$1F",  "0x10",       "12a",       "-",          "4294967295",  "\"17\"",
                          "1.5", "",    "99999999999999999999"};
  const ValueType types[] = {ValueType::XInt,   ValueType::XUInt,   ValueType::XEnum, ValueType::XInt8,
                             ValueType::XUInt8, ValueType::XInt16,  ValueType::XUInt16};
  const char* blanks[] = {" ", "  ", "\t", "\n"};
  std::mt19937 rng(9);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
      if (i || rng() % 2) text += blanks[rng() % std::size(blanks)];
      if (rng() % 3 == 0) {
        text += pieces[rng() % std::size(pieces)];
      } else {
        if (rng() % 2) text += '-';
        // Up to 11 digits, one more than a 32-bit number can have, so overflow turns up often.
        const int digits = 1 + static_cast<int>(rng() % 11);
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + rng() % 10);
      }
    }
    for (ValueType type : types) {
      ByteBuffer expected;
      std::string expected_error, packed_error;
      try {
        // The exception ends the walk at the first refused token, and the message quotes it. The
        // list path must therefore refuse the same token first, not just any bad one.
        ForEachToken(text, [&](std::string_view token) { WriteValue(type, token, expected, doc_); });
      } catch (const RunError& e) {
        expected_error = e.what();
      }
      ByteBuffer packed;
      try {
        WritePacked(type, text, packed, doc_);
      } catch (const RunError& e) {
        packed_error = e.what();
      }
      ASSERT_EQ(packed_error, expected_error) << '"' << text << '"';
      // After an error the bytes are not compared, so what a refused list leaves in its output is
      // not fixed by this test.
      if (expected_error.empty()) {
        ASSERT_EQ(packed, expected) << '"' << text << '"' << ValueTypeName(type);
      }
    }
  }
}

TEST_F(ValueCodecTest, PackedStringsKeepTheirItems) {
  // Covers what quoting has to preserve: empty items, blanks at either end, tabs, and quotes at
  // the start, inside or alone.
  const std::vector<std::string> items = {"plain", "", "two words", "\"quoted\"", "in\"side", " lead", "tab\there",
                                          "trail ", "\"", "\"\"", "hello", "ünï"};
  ByteBuffer indices;
  for (const auto& item : items) WriteVarInt(indices, doc_.Handle.Strings.FindOrAdd(item));

  const std::string text = Packed(ValueType::XString, static_cast<uint32_t>(items.size()), indices);
  EXPECT_EQ(text.substr(0, 20), "plain \"\" \"two words\"");

  ByteBuffer back;
  WritePacked(ValueType::XString, text, back, doc_);
  // Comparing indices is enough: an item whose text changed on the way would be looked up as
  // another string and get a different index.
  EXPECT_EQ(back, indices);
}

TEST(TokenizerTest, SplitsAtBlankRunsAndReadsQuotedTokens) {
  struct Case {
    const char* text;
    std::vector<std::string> tokens;
  };
  // Inside quotes a doubled quote stands for one. The closing quote ends the token even with no
  // blank after it, so "ab"cd gives two tokens, and a missing closing quote lets the token run to
  // the end of the text.
  const Case cases[] = {
      {"", {}},
      {"  \t\r\n ", {}},
      {"a", {"a"}},
      {" 1  2\t3\n4 ", {"1", "2", "3", "4"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\" x", {"", "x"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"\"unterminated here", {"unterminated here"}},
      {"x\"y", {"x\"y"}},  // a quote inside a token is just a character
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // Each token is copied within the callback, so the check does not depend on how long the view
    // stays valid.
    ForEachToken(c.text, [&](std::string_view t) { got.emplace_back(t); });
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

TEST(IntegerReadingTest, StrictAndLenient) {
  int32_t v = 0;
  EXPECT_TRUE(ParseStrictInteger("-2147483648", v));
  EXPECT_EQ(v, INT32_MIN);
  EXPECT_FALSE(ParseStrictInteger("2147483648", v));
  EXPECT_FALSE(ParseStrictInteger("", v));
  EXPECT_FALSE(ParseStrictInteger("0x10", v));

  struct Case {
    const char* text;
    int64_t value;
  };
  // Lenient reading drops blanks and control characters at the ends and gives 0 for what it cannot
  // convert. Decimal overflows at 2^63 and gives 0, but hex may fill the full 64 bits, so sixteen
  // F digits read as -1.
  const Case cases[] = {
      {"12", 12},          {"-12", -12},        {"+7", 7},   {"$ff", 255}, {"-$10", -16},
      {"0x1F", 31},        {"\x01 42 \x1f", 42}, {" 42\n", 42}, {"4.5", 0},   {"$", 0},
      {"9223372036854775807", INT64_MAX},     {"9223372036854775808", 0},   {"$FFFFFFFFFFFFFFFF", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLenientInteger(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace quarvel
