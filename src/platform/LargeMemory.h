// Memory for buffers of many megabytes: a file read for parsing in place, a
// parse tree, an output being assembled.
//
// Every fresh 4 KiB page costs a page fault when it is first written, and on
// virtual machines those faults are the larger part of the time spent filling
// a large buffer. Backed by 2 MiB pages instead, a 150 MB buffer takes 75
// faults instead of 37,000. Where the system has no such pages (or needs a
// privilege for them) the memory is ordinary memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace quarvel {

// The large pages of x86-64 and ARM64 systems.
inline constexpr size_t kLargePageBytes = size_t{2} << 20;

// Buffers smaller than this are not worth the advice (and a large page can
// only back whole 2 MiB inside them anyway).
inline constexpr size_t kLargeBufferThreshold = size_t{4} << 20;

// Asks for large pages behind the whole large pages inside [p, p + size) when
// the range is at least kLargeBufferThreshold. Takes effect for pages not yet
// written, so it comes right after the allocation.
void AdviseLargePagesWithin(void* p, size_t size);

// `size` bytes of uninitialised memory, advised as above.
std::unique_ptr<uint8_t[]> AllocateLarge(size_t size);

// Buffers from this size on are worth faulting in on two cores.
inline constexpr size_t kTwoCoreFaultThreshold = size_t{16} << 20;

// Makes the pages of [p, p + size) present before they are filled, the
// second half on another thread while this one does the first: the system
// clears every fresh page, which on a virtual machine costs more than
// copying the bytes in, and two cores clear them in about half the time.
// The bytes are left undefined. Smaller ranges, or no thread to be had, are
// left to fault in as they are written.
void FaultInOnTwoCores(uint8_t* p, size_t size);
// Room of this size or more is worth readying before it is written (see
// ReadyRoom); on two cores from kTwoCoreRoom on, where the thread costs
// less than the half it clears.
inline constexpr size_t kReadyRoom = size_t{256} << 10;
inline constexpr size_t kTwoCoreRoom = size_t{1} << 20;

// Makes the pages of memory the caller may not write yet (the room reserved
// in a vector) present, without changing a byte of them (PopulatePages):
// one request spares a page fault for every page, each of which costs a
// trip through the system that on a virtual machine is dear. With
// `spare_core`, a large room is readied on two cores.
void ReadyRoom(uint8_t* p, size_t size, bool spare_core);

// `size` bytes of fresh memory (zero until written) whose start is a
// multiple of 2 MiB, advised for large pages, so that large pages can back
// all of it and not only the whole 2 MiB inside it; null when the system
// has none to give. `size` is a multiple of 2 MiB. Given back with
// FreeAlignedRoom(p, size). Each system's own (PlatformPosix.cpp,
// PlatformWindows.cpp).
void* AllocateAlignedRoom(size_t size);
void FreeAlignedRoom(void* p, size_t size);

// Room for buffers that may grow to megabytes (the bytes of a container, of
// a list being read): room of kAlignedRoomThreshold and more is taken from
// the system in whole large pages (AllocateAlignedRoom), so that large pages
// back all of it. Backed by small pages, such a buffer cost a page fault for
// every 4 KiB written into it, and again when the system copied it out to a
// file. Smaller room comes from the heap, and so does all room under
// AddressSanitizer, which checks the heap's bounds only. FreeRoom takes the
// size AllocateRoom was given. Throws std::bad_alloc when there is no room.
inline constexpr size_t kAlignedRoomThreshold = size_t{1} << 20;
void* AllocateRoom(size_t bytes);
void FreeRoom(void* p, size_t bytes);

// The standard library's allocator interface to that room.
// NOLINTBEGIN(readability-identifier-naming): the names the standard library gives an allocator's parts
template <class T>
class LargeRoomAllocator {
 public:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  using value_type = T;
  LargeRoomAllocator() = default;
  template <class U>
  explicit(false) LargeRoomAllocator(const LargeRoomAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateRoom(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { FreeRoom(p, n * sizeof(T)); }
  friend bool operator==(const LargeRoomAllocator&, const LargeRoomAllocator&) { return true; }
};
// NOLINTEND(readability-identifier-naming)

// Reserves room for `count` elements in `v`, advised as above: the new room
// is taken and advised before the elements already there move over.
template <class T, class Allocator>
void ReserveLarge(std::vector<T, Allocator>& v, size_t count) {
  if (count <= v.capacity()) return;
  std::vector<T, Allocator> room;
  room.reserve(count);
  AdviseLargePagesWithin(room.data(), room.capacity() * sizeof(T));
  room.insert(room.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(room);
}

}  // namespace quarvel
