// Running the program's work on a thread with a large stack.
//
// References between containers are followed with explicit stacks, but the
// field nodes of the scheme are still walked recursively where they nest:
// the item of an "XClipCollection" or "XChannelCollection" is described by
// child field nodes, which may be collections of the same kind again. The
// scheme is an input like any other and may nest them hundreds of thousands
// deep; the default 8 MiB main-thread stack would overflow long before that,
// so the work runs on a thread whose stack is reserved up front (address
// space only; pages are touched as the recursion goes).
#pragma once

#include <cstddef>
#include <functional>

#include <pugixml.hpp>

namespace quarvel {

inline constexpr size_t kLargeStackBytes = size_t{1} << 30;  // 1 GiB

// The stack a conversion needs for a scheme whose elements nest `depth`
// levels deep. Measured: digesting and releasing nested collection fields
// takes about 470 bytes of stack per level (47 MB for 100,000 levels), and
// a conversion with a flat scheme under 64 KiB. This gives 1 KiB per level
// above 8 MiB, and at most kLargeStackBytes. The workers of a batch, started
// once the scheme is known, get this much each; the first thread, started
// before, has kLargeStackBytes.
size_t StackBytesForNesting(size_t depth);
// The number of levels of elements below `root` (1 for a root alone).
size_t NestingDepth(pugi::xml_node root);

// Runs `body` on a thread with `stack_bytes` of stack and returns its result.
// When such a thread cannot be created, `body` runs on the calling thread.
// `body` must not let an exception escape.
int RunOnLargeStack(const std::function<int()>& body, size_t stack_bytes = kLargeStackBytes);

}  // namespace quarvel
