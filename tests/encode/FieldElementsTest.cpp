// The field elements of an archive element, against a plain scan of its
// children: whatever the number of children, the runs of names and the
// order of the lookups, a field finds the children of its name (letter case
// aside) in document order, and the children no field asked for are the
// ones warned about.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "encode/ArchiveReader.h"
#include "encode/FieldElements.h"

namespace quarvel {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The children of `parent` named `name` ignoring case, by a plain scan.
std::vector<pugi::xml_node> ScanNamed(pugi::xml_node parent, std::string_view name) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node child : parent.children())
    if (child.type() == pugi::node_element && Lower(child.name()) == Lower(name)) out.push_back(child);
  return out;
}

const std::vector<std::string> kNames = {"Value", "value", "VALUE", "Item", "Pos", "a", "A", "Next", "Data"};

// An element with `count` children of names drawn from kNames, in runs of
// one to three, with text between some of them (mixed content).
std::string ParentText(size_t count, std::mt19937& rng) {
  std::string text = "<o id=\"x\">";
  std::string name;
  for (size_t i = 0; i < count; ++i) {
    if (name.empty() || rng() % 3 == 0) name = kNames[rng() % kNames.size()];
    if (rng() % 5 == 0) text += "words";
    text += "<" + name + ">" + std::to_string(i) + "</" + name + ">";
  }
  return text + "tail</o>";
}

TEST(FieldElements, LookupsMatchAPlainScan) {
  std::mt19937 rng(27);
  for (size_t count : {0, 1, 2, 5, 12, 17, 40, 63, 64, 65, 150}) {
    for (int round = 0; round < 6; ++round) {
      std::string text = ParentText(count, rng);
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_buffer_inplace(text.data(), text.size(), kArchiveParseFlags));
      const pugi::xml_node parent = doc.first_child();
      const FieldElements elements(parent);

      // Ask for some names (fields come in any order, some twice, some never).
      std::vector<std::string> asked = {kNames[rng() % kNames.size()], kNames[rng() % kNames.size()], "Absent"};
      if (round % 2) asked.insert(asked.end(), kNames.begin(), kNames.begin() + 4);
      std::shuffle(asked.begin(), asked.end(), rng);
      asked.push_back(asked.front());
      std::set<std::string> asked_lower;
      for (const std::string& name : asked) {
        const std::span<const pugi::xml_node> found = elements.Named(name);
        ASSERT_EQ(std::vector<pugi::xml_node>(found.begin(), found.end()), ScanNamed(parent, name))
            << name << " among " << count << " in " << text;
        asked_lower.insert(Lower(name));
      }

      std::multiset<std::string> unasked, expected;
      elements.ForEachUnasked([&](pugi::xml_node child) { unasked.insert(std::string(child.text().get())); });
      for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && !asked_lower.count(Lower(child.name())))
          expected.insert(std::string(child.text().get()));
      EXPECT_EQ(unasked, expected) << text;
      EXPECT_EQ(elements.AllAsked(), count <= 64 && expected.empty()) << text;
    }
  }
}

// A single field (and a packed list) takes the first child of exactly its
// name; children of the name in another case stay no field of it.
TEST(FieldElements, FirstExactMatchesLetterCase) {
  for (size_t filler : {0, 70}) {  // searched by runs, and through the index
    std::string text = "<o>";
    for (size_t i = 0; i < filler; ++i) text += "<F" + std::to_string(i) + "/>";
    text += "<value>1</value><Value>2</Value><Value>3</Value></o>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer_inplace(text.data(), text.size(), kArchiveParseFlags));
    const FieldElements elements(doc.first_child());
    EXPECT_STREQ(elements.FirstExact("Value").text().get(), "2") << filler;
    EXPECT_STREQ(elements.FirstExact("value").text().get(), "1") << filler;
    EXPECT_FALSE(elements.FirstExact("VALUE")) << filler;
    EXPECT_FALSE(elements.FirstExact("Valu")) << filler;
  }
}

}  // namespace
}  // namespace quarvel
