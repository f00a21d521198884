// The text index the string table and the encoder's container lookup share:
// the first number added for a text is the one found, through growth and
// long probe runs.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/TextIndex.h"

namespace quarvel {
namespace {

// A table that keeps its texts, numbered from 1, indexed as its owners do:
// an entry is added unless an earlier one holds its text.
struct Table {
  std::vector<std::string> texts{""};  // number 0 holds no entry
  TextIndex index;

  std::string_view TextOf(uint32_t number) const { return texts[number]; }
  TextIndex::Probe Find(std::string_view text) const {
    return index.Find(text, TextIndex::HashOf(text), [this](uint32_t n) { return TextOf(n); });
  }
  // The number that holds `text` afterwards.
  uint32_t Add(const std::string& text) {
    if (!index.HasRoom() || index.FullForOneMore())
      index.Grow(texts.size() + 1, [this](uint32_t n) { return TextOf(n); });
    const TextIndex::Probe probe = Find(text);
    texts.push_back(text);
    if (probe.number != 0) return probe.number;
    index.Add(probe, TextIndex::HashOf(text), static_cast<uint32_t>(texts.size() - 1));
    return static_cast<uint32_t>(texts.size() - 1);
  }
};

TEST(TextIndex, TheFirstEntryOfATextWins) {
  Table t;
  const std::vector<std::pair<std::string, uint32_t>> adds = {
      {"mesh", 1}, {"Mesh", 2}, {"mesh", 1}, {"mesh ", 4}, {"Mesh", 2}, {"x", 6}, {"mesh", 1}};
  for (const auto& [text, holder] : adds) EXPECT_EQ(t.Add(text), holder) << text;
  EXPECT_EQ(t.index.Count(), 4u);  // repeated texts take no slot
  EXPECT_EQ(t.Find("mesh").number, 1u);
  EXPECT_EQ(t.Find("mes").number, 0u);  // a prefix is another text
  EXPECT_EQ(t.Find("").number, 0u);
}

// Many texts sharing long prefixes, through many growths: every text keeps
// its first number, and a text never added finds a free slot, so every
// probe run ends.
TEST(TextIndex, GrowthKeepsEveryEntry) {
  Table t;
  constexpr uint32_t kTexts = 50000;
  for (uint32_t i = 0; i < kTexts; ++i) ASSERT_EQ(t.Add("container-" + std::to_string(i)), i + 1);
  for (uint32_t i = 0; i < kTexts; i += 7) ASSERT_EQ(t.Add("container-" + std::to_string(i)), i + 1);
  EXPECT_EQ(t.index.Count(), kTexts);
  for (uint32_t i = 0; i < kTexts; ++i) ASSERT_EQ(t.Find("container-" + std::to_string(i)).number, i + 1);
  EXPECT_EQ(t.Find("container-" + std::to_string(kTexts)).number, 0u);
  t.index.Clear();
  EXPECT_FALSE(t.index.HasRoom());
  EXPECT_EQ(t.index.Count(), 0u);
}

// The hash a slot keeps is never 0 in its upper half, so no entry's slot
// reads as free whatever its text hashes to.
TEST(TextIndex, HashUpperHalfIsNeverZero) {
  for (int i = 0; i < 100000; ++i) ASSERT_NE(TextIndex::HashOf(std::to_string(i)) >> 32, 0u) << i;
}

}  // namespace
}  // namespace quarvel
