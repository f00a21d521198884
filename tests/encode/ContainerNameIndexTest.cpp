// Containers by Name, as "href" texts find them: the first position wins,
// later holders of a Name are listed, an empty Name is never found.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "encode/ContainerNameIndex.h"

namespace quarvel {
namespace {

std::vector<TContainer> Named(const std::vector<std::string>& names) {
  std::vector<TContainer> containers(1);  // position 0: the placeholder
  for (const std::string& name : names) {
    containers.emplace_back();
    containers.back().Name = name;
  }
  return containers;
}

TEST(ContainerNameIndex, FirstPositionWinsAndLaterOnesAreDuplicates) {
  const std::vector<TContainer> containers = Named({"", "a", "b", "a", "", "A", "b", "a"});
  const ContainerNameIndex index(containers);
  EXPECT_EQ(index.Find("a"), 2u);
  EXPECT_EQ(index.Find("A"), 6u);  // ids match exactly
  EXPECT_EQ(index.Find("b"), 3u);
  EXPECT_EQ(index.Find(""), 0u);
  EXPECT_EQ(index.Find("c"), 0u);
  const std::vector<std::pair<uint32_t, uint32_t>> duplicates = {{4, 2}, {7, 3}, {8, 2}};
  EXPECT_EQ(index.duplicates, duplicates);
}

TEST(ContainerNameIndex, PlaceholderAndEmptyListsFindNothing) {
  const std::vector<TContainer> only_placeholder = Named({});
  EXPECT_EQ(ContainerNameIndex(only_placeholder).Find("id-0"), 0u);
  std::vector<TContainer> named_placeholder = Named({"x"});
  named_placeholder[0].Name = std::string(1, 'p');  // position 0 is never a target (a move: GCC 12 warns wrongly on = "p")
  const ContainerNameIndex index(named_placeholder);
  EXPECT_EQ(index.Find("p"), 0u);
  EXPECT_EQ(index.Find("x"), 1u);
}

TEST(ContainerNameIndex, ManyContainers) {
  std::vector<std::string> names;
  for (int i = 0; i < 30000; ++i) names.push_back("id-" + std::to_string(i % 20000));
  const std::vector<TContainer> containers = Named(names);
  const ContainerNameIndex index(containers);
  for (uint32_t i = 0; i < 20000; ++i) ASSERT_EQ(index.Find("id-" + std::to_string(i)), i + 1);
  ASSERT_EQ(index.duplicates.size(), 10000u);
  EXPECT_EQ(index.duplicates.front(), std::make_pair(20001u, 1u));
  EXPECT_EQ(index.duplicates.back(), std::make_pair(30000u, 10000u));
}

}  // namespace
}  // namespace quarvel
