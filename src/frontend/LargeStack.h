// Running the program's work on a thread with a large stack.
//
// The conversions follow references between containers recursively, one
// stack frame chain per reference chain, and a XOM file can chain hundreds of
// thousands of containers. The default 8 MiB main-thread stack would overflow
// long before that, so the work runs on a thread whose stack is reserved up
// front (address space only; pages are touched as the recursion goes).
#pragma once

#include <cstddef>
#include <functional>

namespace quarvel {

inline constexpr size_t kLargeStackBytes = size_t{1} << 30;  // 1 GiB

// Runs `body` on a thread with `stack_bytes` of stack and returns its result.
// When such a thread cannot be created, `body` runs on the calling thread.
// `body` must not let an exception escape.
int RunOnLargeStack(const std::function<int()>& body, size_t stack_bytes = kLargeStackBytes);

}  // namespace quarvel
