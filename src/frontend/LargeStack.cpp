#include "frontend/LargeStack.h"

#include <algorithm>

#include "platform/Platform.h"
#include "platform/Sanitizer.h"

namespace quarvel {

namespace {

struct BodyCall {
  const std::function<int()>* body;
  int result;
};

void CallBody(void* arg) {
  auto* call = static_cast<BodyCall*>(arg);
  call->result = (*call->body)();
}

}  // namespace

// AddressSanitizer puts red zones around every local and keeps frames of
// its own, which makes each level of the recursion several times larger
// (a 30,000-level scheme overflowed 1 KiB a level); the sanitized build
// gets that much more room.
constexpr size_t kStackScale = kAddressSanitizer ? 16 : 1;

size_t StackBytesForNesting(size_t depth) {
  constexpr size_t kBase = size_t{8} << 20;
  constexpr size_t kPerLevel = 1024 * kStackScale;
  if (depth >= (kLargeStackBytes - kBase) / kPerLevel) return kLargeStackBytes;
  return kBase + depth * kPerLevel;
}

size_t NestingDepth(pugi::xml_node root) {
  // Walked without recursion: the nesting is what is being measured.
  size_t depth = 0, deepest = 0;
  pugi::xml_node node = root;
  while (node) {
    ++depth;
    deepest = std::max(deepest, depth);
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      continue;
    }
    while (node && node != root && !node.next_sibling()) {
      node = node.parent();
      --depth;
    }
    if (!node || node == root) break;
    node = node.next_sibling();
    --depth;
  }
  return deepest;
}

int RunOnLargeStack(const std::function<int()>& body, size_t stack_bytes) {
  BodyCall call{&body, 0};
  if (!RunOnThread(&CallBody, &call, stack_bytes)) return body();
  return call.result;
}

}  // namespace quarvel
