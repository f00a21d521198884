/*
 * Checks the XOM file layer from the bottom up: variable-length integers, then the string table
 * and its ordering, then saving and loading whole documents, and last the lookup of type names.
 * The load tests assemble a file image with XomBuilder, pass it through LoadCapturing and look at
 * both the reported text and what the document then holds; two of them also save the document and
 * compare the result with the input byte for byte. Readers, tables and documents are local to a
 * test, so the tests share no state and do not depend on their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "support/XomBuilder.h"
#include "util/ByteReader.h"
#include "util/ByteWriter.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

using test::XomBuilder;

// Loads `bytes` (WUM rules) and returns the lines the load reported.
std::string LoadCapturing(TXom& doc, const std::vector<uint8_t>& bytes) {
  CollectedDiagnostics messages;
  // Damaged input is reported through the collector and does not reach the caller as an exception,
  // so an empty result means the load had nothing to report.
  doc.LoadXomBytes(bytes, Game::WUM, messages);
  return messages.Lines();
}

TEST(VarInt, WritesAndReadsTheDocumentedExamples) {
  // Seven bits go in a byte, lowest group first, and the high bit says another byte follows. 300
  // is 2 * 128 + 44, so it is written as 0x2C with the high bit set (0xAC), then 0x02. The last
  // case fills four groups of seven bits, the largest value the format holds.
  const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> cases = {
      {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {300, {0xAC, 0x02}}, {(1u << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const auto& [value, bytes] : cases) {
    ByteBuffer out;
    WriteVarInt(out, value);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), bytes) << value;
    ByteReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.VarInt(), value);
    EXPECT_TRUE(r.AtEnd());
  }
}

TEST(VarInt, FourthByteEndsTheNumberWhateverItsHighBit) {
  // The fourth 0xFF still has its high bit set, yet it adds only its low seven bits and ends the
  // number. The fifth byte is therefore left over and reads as a separate number, 1.
  const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  ByteReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.VarInt(), (1u << 28) - 1);
  EXPECT_EQ(r.VarInt(), 1u);
}

// A number cut off by the end of the data fails where it begins and moves
// nothing, like every other read.
TEST(VarInt, TruncatedNumberIsAReadErrorAtItsStart) {
  const std::vector<uint8_t> bytes = {0x05, 0x80, 0x80};
  // Starts at position 1, on the two continuation bytes, so the expected error offset is counted
  // from the start of the data and not from where this reader began.
  ByteReader r(bytes.data(), bytes.size(), 1);
  try {
    r.VarInt();
    ADD_FAILURE() << "no ReadError";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.Offset(), 1u);
  }
  EXPECT_EQ(r.Pos(), 1u);
  // The reader stays usable after the failure: seeking back reaches the complete one-byte number
  // before the damaged one.
  r.Seek(0);
  EXPECT_EQ(r.VarInt(), 5u);
}

TEST(StringTable, DeduplicatesExactlyAndKeepsCase) {
  StringTable t;
  // A new table already holds the empty text as entry 0, so the first real text gets index 1.
  EXPECT_EQ(t.FindOrAdd(""), 0u);
  EXPECT_EQ(t.Count(), 1u);
  EXPECT_EQ(t.FindOrAdd("Body"), 1u);
  EXPECT_EQ(t.FindOrAdd("body"), 2u);
  EXPECT_EQ(t.FindOrAdd("Body"), 1u);
  EXPECT_EQ(t.Count(), 3u);
  EXPECT_EQ(t.Get(2), "body");
  // An index past the end gives the empty text instead of failing.
  EXPECT_EQ(t.Get(99), "");
}

TEST(StringTable, LoadedDuplicatesAnswerWithTheFirstEntryAndTheIndexFollowsLaterAppends) {
  // As a loaded table: entries appended without a search, duplicates kept.
  StringTable t;
  EXPECT_EQ(t.Append("wheel"), 1u);
  EXPECT_EQ(t.Append("axle"), 2u);
  EXPECT_EQ(t.Append("wheel"), 3u);
  EXPECT_EQ(t.FindOrAdd("wheel"), 1u);  // builds the index: the first entry wins
  EXPECT_EQ(t.Append("spoke"), 4u);     // appended after the index exists
  EXPECT_EQ(t.FindOrAdd("spoke"), 4u);
  EXPECT_EQ(t.FindOrAdd("axle"), 2u);
  // Enough new texts to grow the index several times over.
  for (uint32_t i = 0; i < 5000; ++i) EXPECT_EQ(t.FindOrAdd("name-" + std::to_string(i)), 5 + i);
  // Looks up a sample again after the growth: entries must keep the numbers they got when they
  // were added.
  for (uint32_t i = 0; i < 5000; i += 499) EXPECT_EQ(t.FindOrAdd("name-" + std::to_string(i)), 5 + i);
  EXPECT_EQ(t.FindOrAdd("wheel"), 1u);
  // Entry 0, the four appended entries including the duplicate, and the 5000 names.
  EXPECT_EQ(t.Count(), 5005u);
}

TEST(StringTable, TextThatIsNotWellFormedUtf8IsEmpty) {
  StringTable t;
  // In order: an overlong encoding of zero, an encoded surrogate, a byte that never occurs in
  // UTF-8, a sequence cut short, and a code point above U+10FFFF.
  for (std::string bad : {"\xC0\x80", "\xED\xA0\x80", "a\xFF", "\xE2\x82", "\xF4\x90\x80\x80"}) {
    EXPECT_EQ(t.FindOrAdd(bad), 0u) << bad;
    // Append still makes a new entry for bad text, because a loaded table must keep its numbering;
    // only the text becomes empty. FindOrAdd keeps answering 0 even after these empty entries
    // exist.
    uint32_t appended = t.Append(bad);
    EXPECT_EQ(t.Get(appended), "");
  }
  // Well-formed two-byte and four-byte sequences are accepted, so this text becomes the next new
  // entry, whose index equals the old count.
  const uint32_t before = t.Count();
  EXPECT_EQ(t.FindOrAdd("caf\xC3\xA9 \xF0\x9F\x98\x80"), before);
}

TEST(StringTable, OrdersByUtf16CodeUnits) {
  // U+1F600 is a surrogate pair (D83D ...) and sorts before U+FF21.
  EXPECT_LT(CompareTableStrings("\xF0\x9F\x98\x80", "\xEF\xBC\xA1"), 0);
  EXPECT_LT(CompareTableStrings("a", "b"), 0);
  EXPECT_LT(CompareTableStrings("a", "ab"), 0);
  EXPECT_EQ(CompareTableStrings("ab", "ab"), 0);
  EXPECT_GT(CompareTableStrings("\xC3\xA9", "z"), 0);
  // The first difference inside a code point, and after a shared prefix.
  EXPECT_GT(CompareTableStrings("x\xC3\xA9", "x\xC3\xA8"), 0);
  EXPECT_LT(CompareTableStrings("ab\xF0\x9F\x98\x80", "ab\xEF\xBC\xA1"), 0);
  EXPECT_GT(CompareTableStrings("ab\xEF\xBC\xA1", "ab\xF0\x9F\x98\x80"), 0);
  // U+4E00 is below the surrogate D83D, so here code unit order and byte order agree; only code
  // points from U+E000 to U+FFFF change places with those above U+FFFF.
  EXPECT_LT(CompareTableStrings("\xE4\xB8\x80", "\xF0\x9F\x98\x80z"), 0);
  // Differences past the first eight bytes, within a word and after it.
  EXPECT_LT(CompareTableStrings("node_0001_alpha", "node_0001_beta"), 0);
  EXPECT_GT(CompareTableStrings("node_0002", "node_0001"), 0);
  EXPECT_LT(CompareTableStrings("abcdefgh", "abcdefghi"), 0);
  EXPECT_EQ(CompareTableStrings("abcdefghijklmnop", "abcdefghijklmnop"), 0);
  EXPECT_LT(CompareTableStrings("prefix__\xF0\x9F\x98\x80", "prefix__\xEF\xBC\xA1"), 0);
  // The two-byte character starts at the eighth byte and ends in the ninth, so the texts differ
  // right at the edge of the first eight bytes.
  EXPECT_GT(CompareTableStrings("prefix_\xC3\xA9", "prefix_z"), 0);
}

TEST(StringTable, TableOrderAgreesWithTheComparisonAndKeepsEqualTextsInEntryOrder) {
  // Texts that differ inside and after the first eight bytes, ASCII beside
  // EE/EF and F0 lead bytes (which UTF-16 orders the other way round),
  // prefixes of each other, duplicates and empty entries as a loaded table
  // can hold them.
  const std::vector<std::string> texts = {"", 
      "node_12", "node_1", "node_0001_beta", "node_0001_alpha", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80",
      "ab\xEF\xBC\xA1", "ab\xF0\x9F\x98\x80", "abcdefg\xEF\xBC\xA1", "abcdefg\xF0\x9F\x98\x80",
      "node_1", "\xC3\xA9t\xC3\xA9", "z", "abcdefgh", "abcdefg", "\xE4\xB8\x80", "node_12", "\xFF"};
  StringTable t;
  for (const std::string& text : texts) t.Append(text);
  std::vector<uint32_t> expected(texts.size());
  // Numbering starts at 1 because the result leaves out entry 0. The stable sort then gives the
  // rule for equal texts: entries 1 and 19 are both empty (the last text is malformed) and must
  // come out as 1, 19.
  std::iota(expected.begin(), expected.end(), 1u);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](uint32_t a, uint32_t b) { return CompareTableStrings(t.Get(a), t.Get(b)) < 0; });
  EXPECT_EQ(t.EntriesInTableOrder(), expected);
}

TEST(XomSave, LaysOutStringDataSortedWithOffsetsInEntryOrder) {
  TXom doc;
  // Added out of order on purpose, as entries 1, 2 and 3, so that entry order and sorted order
  // differ.
  for (const char* s : {"b", "a", "c"}) doc.Handle.Strings.FindOrAdd(s);
  ByteBuffer bytes = doc.SaveToBytes();
  // header 64, no types, GUID block (version 2), SCHM block, then STRS.
  const size_t strs = 64 + 16 + 16;
  ASSERT_EQ(std::string(bytes.begin() + strs, bytes.begin() + strs + 4), "STRS");
  ByteReader r(bytes.data(), bytes.size(), strs + 4);
  // Four entries counting entry 0, then the size of the string data: one zero byte for the empty
  // text plus two bytes for each of the three letters.
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.U32(), 7u);
  // Offsets follow entry order while the data is sorted. The data is a zero byte, then "a" at 1,
  // "b" at 3 and "c" at 5, so entries 0 to 3 (empty, b, a, c) have offsets 0, 3, 1 and 5.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 5u);
  auto data = r.Bytes(7);
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), (std::vector<uint8_t>{0, 'a', 0, 'b', 0, 'c', 0}));
  EXPECT_TRUE(r.AtEnd());
}

TEST(XomSave, OnlyEntryZeroGivesOneZeroByte) {
  TXom doc;
  doc.Handle.Header.SetVersion(0x1000000);  // no GUID block
  ByteBuffer bytes = doc.SaveToBytes();
  // Header, SCHM block, the STRS tag with its count and data size, one offset, and the single zero
  // byte.
  ASSERT_EQ(bytes.size(), 64u + 16 + 12 + 4 + 1);
  EXPECT_EQ(std::string(bytes.begin() + 80, bytes.begin() + 84), "STRS");
  ByteReader r(bytes.data(), bytes.size(), 84);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 1u);
}

TEST(XomLoad, ReadsTypesStringsAndContainersWithAndWithoutGuidBlock) {
  for (uint32_t version : {0x2000000u, 0x1000000u}) {
    auto bytes = XomBuilder()
                     .Version(version)
                     .Root(2)
                     .Type("XNotInCatalogue", 1, 2)
                     .Type("AnotherUnknown", 1, 1)
                     .String("hello")
                     .String("w\xC3\xB6rld")
                     .Ctnr(std::vector<uint8_t>{1, 2, 3})
                     .Ctnr({4})
                     .Raw({'C', 'T', 'N', 'R', 0, 0, 0, 9, 9})
                     .Bytes();
    TXom doc;
    EXPECT_EQ(LoadCapturing(doc, bytes), "");
    EXPECT_EQ(doc.Handle.Types.size(), 2u);
    EXPECT_EQ(doc.Handle.Types[0].Name(), "XNotInCatalogue");
    EXPECT_EQ(doc.Handle.Strings.Count(), 3u);
    EXPECT_EQ(doc.Handle.Strings.Get(2), "w\xC3\xB6rld");
    ASSERT_EQ(doc.LoadedCount, 3);
    // Size leaves out the four-byte CTNR tag but includes the 3-byte header after it: 3 + 3 here,
    // and 3 + 1 for the next container.
    EXPECT_EQ(doc.Container(1)->Size, 6);
    EXPECT_EQ(doc.Container(2)->Size, 4);
    EXPECT_EQ(doc.Container(3)->Size, 5);  // runs to the end of the file
    EXPECT_EQ(doc.Container(1)->Name, "id");
    // A type name that is not known does not stop the load or cause a message; the container just
    // stays without a known type.
    EXPECT_EQ(doc.Container(1)->XType, XNone);
    EXPECT_TRUE(doc.Container(3)->HasCtnr);
    EXPECT_EQ(doc.Root, doc.Container(2));
    // Save gives back the same bytes.
    const ByteBuffer saved = doc.SaveToBytes();
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), bytes);
  }
}

TEST(XomLoad, ScanThatReachesTheEndStopsTheLoad) {
  auto bytes = XomBuilder()
                   .Type("Unknown", 1, 5)
                   .ContainerCount(5)
                   .Ctnr({1})
                   .Ctnr({2, 2})
                   .Bytes();
  TXom doc;
  EXPECT_EQ(LoadCapturing(doc, bytes), "");
  EXPECT_EQ(doc.LoadedCount, 2);
  // The slots are sized from the declared count of 5, while LoadedCount tells how many were
  // filled. Code that walks the slots must expect null beyond it.
  EXPECT_EQ(doc.SlotCount(), 5u);
  EXPECT_EQ(doc.Container(3), nullptr);
}

TEST(XomLoad, ContainerWithoutPrefixEndsBeforeNextCtnr) {
  auto bytes = XomBuilder().Type("Unknown", 1, 2).Raw({7, 7, 7}).Ctnr({1}).Bytes();
  TXom doc;
  LoadCapturing(doc, bytes);
  ASSERT_EQ(doc.LoadedCount, 2);
  EXPECT_FALSE(doc.Container(1)->HasCtnr);
  EXPECT_EQ(doc.Container(1)->Size, 3);
  // Content skips the 3-byte header only when the prefix was present; without it the content
  // starts at the first byte of the data.
  EXPECT_EQ(doc.Container(1)->Content(), doc.Container(1)->Data);
  EXPECT_EQ(doc.Container(2)->Content(), doc.Container(2)->Data + 3);
}

// A container without the prefix has no 3-byte header either, so it may hold
// fewer than 3 bytes (an object without fields, or one byte-sized value).
// As the file's last container it runs to the end of the file; the program
// writes such files itself and must read them back.
TEST(XomLoad, ShortContainerWithoutPrefixAtTheEndLoads) {
  for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{}, {7}, {7, 7}}) {
    auto bytes = XomBuilder().Type("XNode", 1, 1).Root(1).Raw(data).Bytes();
    TXom doc;
    EXPECT_EQ(LoadCapturing(doc, bytes), "") << data.size();
    ASSERT_EQ(doc.LoadedCount, 1) << data.size();
    EXPECT_FALSE(doc.Container(1)->HasCtnr);
    EXPECT_EQ(doc.Container(1)->Size, static_cast<int32_t>(data.size()));
    EXPECT_EQ(doc.Root, doc.Container(1));
    const ByteBuffer saved = doc.SaveToBytes();
    EXPECT_EQ(std::vector<uint8_t>(saved.begin(), saved.end()), bytes);
  }
}

TEST(XomLoad, NegativeAndZeroCountsGiveNoContainers) {
  auto bytes = XomBuilder().Type("A", 1, -3).Type("B", 1, 0).Type("C", 1, 1).Ctnr({5}).Bytes();
  TXom doc;
  EXPECT_EQ(LoadCapturing(doc, bytes), "");
  EXPECT_EQ(doc.LoadedCount, 1);
  // The types with counts -3 and 0 are passed over without using up container data, so the only
  // container belongs to the third type, index 2.
  EXPECT_EQ(doc.Container(1)->TypeIndex, 2);
}

TEST(XomLoad, DamagedFilesGiveTheErrorLineAndKeepWhatWasRead) {
  auto good = XomBuilder().Type("Unknown", 1, 2).String("abc").Ctnr({1}).Ctnr({2}).Bytes();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int loaded;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 40), 0});
  auto huge_types = good;
  // Sets the little-endian type count to 0x7FFFFFFF.
  huge_types[24] = 0xFF, huge_types[25] = 0xFF, huge_types[26] = 0xFF, huge_types[27] = 0x7F;
  cases.push_back({"type table does not fit", huge_types, 0});
  auto huge_strings = good;
  // Header, one 64-byte type entry, and the GUID and SCHM blocks of 16 bytes each. From here the
  // tag is at +0, the count at +4, the data size at +8, and the offsets of entries 0 and 1 at +12
  // and +16.
  const size_t strs = 64 + 64 + 32;
  // Gives a count of 0x4000FFFF. At four bytes per offset the table size no longer fits in 32
  // bits, so a size check must not be done in 32-bit arithmetic.
  huge_strings[strs + 4] = 0xFF, huge_strings[strs + 5] = 0xFF, huge_strings[strs + 7] = 0x40;
  cases.push_back({"string count past the end", huge_strings, 0});
  auto bad_offset = good;
  bad_offset[strs + 16] = 0xFF, bad_offset[strs + 17] = 0xFF;
  cases.push_back({"string offset past the end", bad_offset, 0});
  // The type claims three containers but the file total allows one. The first is kept and the
  // error comes at the second, which is why this case expects 1 and the others 0.
  auto too_many = XomBuilder().Type("Unknown", 1, 3).ContainerCount(1).Ctnr({1}).Ctnr({2}).Ctnr({3}).Bytes();
  cases.push_back({"counts above ContainerCount", too_many, 1});
  auto data_size = good;
  data_size[strs + 8] = 0xFF, data_size[strs + 9] = 0xFF, data_size[strs + 10] = 0xFF;
  cases.push_back({"string data size past the end", data_size, 0});

  for (const Case& c : cases) {
    TXom doc;
    std::string out = LoadCapturing(doc, c.bytes);
    EXPECT_EQ(doc.LoadedCount, c.loaded) << c.what;
    // The number in brackets is the count of containers loaded before the failure. Only the start
    // and end of the line are compared, which leaves the wording of the reason free to change.
    std::string expected_end = "\" in LoadXomFileName() on [" + std::to_string(c.loaded) + "] \n";
    // Must stop the test when the output is too short, since the subtraction below would wrap
    // around and substr would throw.
    ASSERT_GE(out.size(), expected_end.size()) << c.what;
    EXPECT_EQ(out.substr(0, 7), "Error \"") << c.what;
    EXPECT_EQ(out.substr(out.size() - expected_end.size()), expected_end) << c.what;
  }
}

TEST(XomLoad, EveryTruncationOfAFileLoadsWithoutReadingOutside) {
  auto bytes = XomBuilder().Type("Unknown", 1, 2).String("abc").String("de").Ctnr({1, 2}).Ctnr({3}).Bytes();
  for (size_t n = 0; n <= bytes.size(); ++n) {
    TXom doc;
    // Copies just the first n bytes, so a read past the end cannot land unnoticed in the rest of
    // the full file. The loop includes n = 0 and the complete file.
    LoadCapturing(doc, std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    EXPECT_LE(doc.LoadedCount, 2);
  }
}

TEST(XomTypes, NamesAreComparedOnTheirFirst31Characters) {
  TXom doc;
  const std::string long_name = "EFMV_AnimateCustomHudGraphicEventContainer";
  doc.AddType(XomTypeEntry::Make(long_name, 1, {}));
  EXPECT_EQ(doc.Handle.Types[0].Name(), long_name.substr(0, 31));
  EXPECT_EQ(doc.FindTypeIndex(long_name), 0);
  EXPECT_EQ(doc.FindTypeIndex(long_name.substr(0, 31)), 0);
  // The cut at 31 characters is not a prefix match: a shorter name must match as a whole.
  EXPECT_EQ(doc.FindTypeIndex("EFMV"), std::nullopt);
  EXPECT_EQ(doc.Handle.Header.TypeCount(), 1u);
  // The enumerator has the full 42-character name, but a file can only supply the first 31, so the
  // lookup must succeed with the cut form.
  EXPECT_EQ(TypeNameToXType(long_name.substr(0, 31)), EFMV_AnimateCustomHudGraphicEventContainer);
  EXPECT_EQ(TypeNameToXType("XMax"), XMax);
  EXPECT_EQ(TypeNameToXType("xgroup"), std::nullopt);
  EXPECT_EQ(XomTypeNames[XGroup], "XGroup");
}

}  // namespace
}  // namespace quarvel
