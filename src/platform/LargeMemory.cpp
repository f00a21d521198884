#include "platform/LargeMemory.h"

#include "platform/Platform.h"
#include "platform/Sanitizer.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

namespace quarvel {

namespace {

// Writing one byte of each small page faults in the page, or the large page
// around it, once.
void TouchPages(uint8_t* p, size_t size) {
  constexpr size_t kSmallPage = 4096;
  for (size_t at = 0; at < size; at += kSmallPage) p[at] = 0;
}

using ReadyPages = void (*)(uint8_t* p, size_t size);

void Populate(uint8_t* p, size_t size) { PopulatePages(p, size); }

// Both threads take the next large page's worth of the range until none is
// left: a fresh page costs the one thread more than the other at times, so
// fixed halves would leave one of them waiting.
void ReadyShare(ReadyPages ready, uint8_t* p, size_t size, std::atomic<size_t>& next) {
  for (size_t at = next.fetch_add(kLargePageBytes); at < size; at = next.fetch_add(kLargePageBytes))
    ready(p + at, std::min<size_t>(kLargePageBytes, size - at));
}

void ReadyOnTwoCores(ReadyPages ready, uint8_t* p, size_t size) {
  // Shares start on a large page's border, so that no large page is
  // faulted from two sides. A range may end before the first border.
  const size_t to_border = -reinterpret_cast<uintptr_t>(p) & (kLargePageBytes - 1);
  const size_t head = std::min(size, to_border);
  ready(p, head);
  std::atomic<size_t> next{0};
  std::thread second;
  try {
    second = std::thread(ReadyShare, ready, p + head, size - head, std::ref(next));
  } catch (const std::system_error&) {
    return;
  }
  ReadyShare(ready, p + head, size - head, next);
  second.join();
}

}  // namespace

void FaultInOnTwoCores(uint8_t* p, size_t size) {
  if (size >= kTwoCoreFaultThreshold) ReadyOnTwoCores(TouchPages, p, size);
}

void ReadyRoom(uint8_t* p, size_t size, bool spare_core) {
  if (size < kReadyRoom) return;
  if (spare_core && size >= kTwoCoreRoom)
    ReadyOnTwoCores(Populate, p, size);
  else
    PopulatePages(p, size);
}

void AdviseLargePagesWithin(void* p, size_t size) {
  if (size < kLargeBufferThreshold) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (begin + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  const uintptr_t last = (begin + size) & ~(kLargePageBytes - 1);
  if (last > first) AdviseLargePages(reinterpret_cast<void*>(first), last - first);
}

namespace {

bool TakesAlignedRoom(size_t bytes) { return !kAddressSanitizer && bytes >= kAlignedRoomThreshold; }
size_t WholeLargePages(size_t bytes) { return (bytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1); }

}  // namespace

void* AllocateRoom(size_t bytes) {
  if (!TakesAlignedRoom(bytes)) return ::operator new(bytes);
  if (bytes > SIZE_MAX - 2 * kLargePageBytes) throw std::bad_alloc();  // whole pages would wrap
  void* p = AllocateAlignedRoom(WholeLargePages(bytes));
  if (!p) throw std::bad_alloc();
  return p;
}

void FreeRoom(void* p, size_t bytes) {
  if (TakesAlignedRoom(bytes))
    FreeAlignedRoom(p, WholeLargePages(bytes));
  else
    ::operator delete(p);
}

std::unique_ptr<uint8_t[]> AllocateLarge(size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  AdviseLargePagesWithin(bytes.get(), size);
  return bytes;
}

}  // namespace quarvel
