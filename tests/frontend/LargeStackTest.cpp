// The work thread's stack holds recursion far deeper than a default stack.
#include <gtest/gtest.h>

#include "frontend/LargeStack.h"

namespace quarvel {
namespace {

// Each level keeps a 512-byte frame alive across the call, so the compiler
// cannot turn the recursion into a loop.
int Descend(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == 0) return frame[0];
  int below = Descend(depth - 1);
  return below + (frame[0] == static_cast<char>(depth) ? 1 : 0);
}

TEST(FrontendLargeStack, RunsRecursionDeeperThanTheDefaultStack) {
  // About 100 MiB of frames: far beyond the usual 8 MiB.
  constexpr int kDepth = 200000;
  EXPECT_EQ(RunOnLargeStack([] { return Descend(kDepth); }), kDepth);
}

TEST(FrontendLargeStack, PassesTheResultBack) {
  EXPECT_EQ(RunOnLargeStack([] { return 42; }, 1 << 20), 42);
}

}  // namespace
}  // namespace quarvel
