/*
 * Loads generated XML into pugixml documents while a TreeArena::Use is in scope, then reads the
 * trees back once that scope has closed. Elements writes items numbered from 0 and CheckedCount
 * walks them, so one number tells whether a tree is whole. Each arena is declared before the
 * documents loaded under it; locals are destroyed in reverse order, so those documents go first.
 */
#include "encode/TreeArena.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

namespace quarvel {
namespace {

// An archive-like text of `count` elements with a value and an attribute.
std::string Elements(int count) {
  std::string text = "<list>";
  for (int i = 0; i < count; ++i)
    text += "<item n=\"" + std::to_string(i) + "\">value " + std::to_string(i) + "</item>";
  return text + "</list>";
}

// Returns -1 at the first item whose attribute or text is not its position, so a lost or damaged
// item never passes as a smaller count.
int CheckedCount(const pugi::xml_document& doc) {
  int n = 0;
  for (pugi::xml_node item : doc.child("list").children("item")) {
    if (item.attribute("n").as_int() != n || std::string(item.text().get()) != "value " + std::to_string(n))
      return -1;
    ++n;
  }
  return n;
}

TEST(TreeArena, TreesLargerThanTheFirstBlockStayWholeAfterTheUseEnds) {
  TreeArena arena;
  pugi::xml_document doc;
  {
    TreeArena::Use use(arena, 64);  // far too small a guess: many blocks follow
    ASSERT_TRUE(doc.load_string(Elements(20000).c_str()));
  }
  EXPECT_EQ(CheckedCount(doc), 20000);
  // Changes after the use take ordinary memory, freed with the document.
  doc.child("list").append_child("item").append_attribute("n") = 20000;
  // The added item needs both its number and its text, or the count below would be -1 instead of
  // 20001.
  doc.child("list").last_child().text().set("value 20000");
  EXPECT_EQ(CheckedCount(doc), 20001);
}

TEST(TreeArena, DocumentsOutsideAnyUseAreFreedWhileArenasLive) {
  auto outside = std::make_unique<pugi::xml_document>();
  ASSERT_TRUE(outside->load_string(Elements(3000).c_str()));
  TreeArena arena;
  pugi::xml_document inside;
  {
    TreeArena::Use use(arena, 1 << 20);
    ASSERT_TRUE(inside.load_string(Elements(3000).c_str()));
    outside.reset();  // malloc's memory goes back to malloc, even now
    // Declared after the use, so this tree is destroyed while the use is still active.
    pugi::xml_document temporary;
    ASSERT_TRUE(temporary.load_string(Elements(100).c_str()));
  }
  EXPECT_EQ(CheckedCount(inside), 3000);
}

TEST(TreeArena, UsesNestAndRestoreTheOuterArena) {
  TreeArena outer_arena, inner_arena;
  pugi::xml_document outer_doc, inner_doc, after_doc;
  {
    TreeArena::Use outer(outer_arena, 0);
    {
      TreeArena::Use inner(inner_arena, 0);
      ASSERT_TRUE(inner_doc.load_string(Elements(500).c_str()));
    }
    // Loaded after the inner use has ended and before the outer one does.
    ASSERT_TRUE(outer_doc.load_string(Elements(700).c_str()));
  }
  ASSERT_TRUE(after_doc.load_string(Elements(10).c_str()));
  EXPECT_EQ(CheckedCount(inner_doc), 500);
  EXPECT_EQ(CheckedCount(outer_doc), 700);
  EXPECT_EQ(CheckedCount(after_doc), 10);
}

}  // namespace
}  // namespace quarvel
