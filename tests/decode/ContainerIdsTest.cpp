// The ids of decoded containers, made one container at a time in the order
// they are met: the three rules, the counter that runs across them, and the
// ids that would collide after a counter restart.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "decode/ContainerIds.h"
#include "scheme/Scheme.h"
#include "xom/Xom.h"

namespace quarvel {
namespace {

// Containers in slots 1..names.size() with those names; slot 0 is the placeholder.
std::vector<TContainer> Named(std::initializer_list<std::string> names) {
  std::vector<TContainer> containers(names.size() + 1);
  int32_t slot = 0;
  for (TContainer& c : containers) c.Index = slot++;
  slot = 1;
  for (const std::string& name : names) containers[static_cast<size_t>(slot++)].Name = name;
  return containers;
}

TEST(ContainerIds, RulesFollowTheSchemeType) {
  SchemeType type;
  type.name = "XNode";
  EXPECT_EQ(IdRuleOf(type), IdRule::Counter);
  for (const char* own : {"LandFrameStore", "XGroup", "XShape", "XSimpleShader", "XCollisionGeometry"}) {
    type.name = own;
    EXPECT_EQ(IdRuleOf(type), IdRule::OwnName) << own;
  }
  type.in_resource_details = true;  // whatever its name
  EXPECT_EQ(IdRuleOf(type), IdRule::Resource);
}

TEST(ContainerIds, OneCounterAcrossPrefixes) {
  std::vector<TContainer> c = Named({"", "trees", "", ""});
  ContainerIds ids(c);
  EXPECT_FALSE(ids.Named(1));
  EXPECT_EQ(ids.Name(c[1], IdRule::Counter, "id"), "id");
  const std::string_view group = ids.Name(c[2], IdRule::OwnName, "id");
  EXPECT_EQ(group, "trees");
  EXPECT_EQ(ids.Name(c[3], IdRule::Counter, group), "trees");
  EXPECT_EQ(ids.Name(c[4], IdRule::OwnName, group), "id");  // no name of its own
  EXPECT_EQ(c[1].XmlId, "id-0");
  EXPECT_EQ(c[2].XmlId, "trees-1");
  EXPECT_EQ(c[3].XmlId, "trees-2");
  EXPECT_EQ(c[4].XmlId, "id-3");
  for (size_t slot = 1; slot < c.size(); ++slot) EXPECT_TRUE(ids.Named(slot)) << slot;
}

TEST(ContainerIds, ResourcesRestartTheCounterAndNeverRepeatAnId) {
  struct Case {
    const char* what;
    std::vector<TContainer> containers;
    std::vector<IdRule> rules;  // for slots 1.., each met by the one before it
    std::vector<std::string> expected;
  };
  constexpr IdRule kCounter = IdRule::Counter, kOwnName = IdRule::OwnName, kResource = IdRule::Resource;
  const Case cases[] = {
      {"a resource's name is its id and its children's prefix",
       Named({"", "Rock", ""}), {kCounter, kResource, kCounter}, {"id-0", "Rock", "Rock-0"}},
      {"a second resource of one name counts past the ids held",
       Named({"Rock", "", "Rock", ""}), {kResource, kCounter, kResource, kCounter},
       {"Rock", "Rock-0", "Rock-1", "Rock-2"}},
      {"after the restart the counter skips the ids made before it",
       Named({"", "", "id", ""}), {kCounter, kCounter, kResource, kCounter}, {"id-0", "id-1", "id", "id-2"}},
      {"a resource named like an id made before the restart",
       Named({"", "", "id-1", "", ""}), {kCounter, kCounter, kResource, kCounter, kOwnName},
       {"id-0", "id-1", "id-1-0", "id-1-1", "id-2"}},
      {"an empty name: the empty id once, then the prefix id",
       Named({"", ""}), {kResource, kResource}, {"", "id-0"}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    ContainerIds ids(c.containers);
    std::string_view prefix = "id";
    for (size_t k = 0; k < c.rules.size(); ++k) prefix = ids.Name(c.containers[k + 1], c.rules[k], prefix);
    std::vector<std::string> made;
    for (size_t k = 1; k < c.containers.size(); ++k) made.push_back(c.containers[k].XmlId);
    EXPECT_EQ(made, c.expected);
  }
}

}  // namespace
}  // namespace quarvel
