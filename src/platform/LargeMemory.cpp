#include "platform/LargeMemory.h"

#include "platform/Platform.h"

namespace quarvel {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

}  // namespace

void AdviseLargePagesWithin(void* p, size_t size) {
  if (size < kLargeBufferThreshold) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (begin + size) & ~(kLargePage - 1);
  if (last > first) AdviseLargePages(reinterpret_cast<void*>(first), last - first);
}

std::unique_ptr<uint8_t[]> AllocateLarge(size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  AdviseLargePagesWithin(bytes.get(), size);
  return bytes;
}

}  // namespace quarvel
