#include "encode/TreeArena.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <new>

#include "platform/LargeMemory.h"

namespace quarvel {

namespace {

// pugixml places its page headers and nodes at the start of what it gets;
// malloc's alignment is enough for them, a cache line keeps pages apart.
constexpr size_t kAlignment = 64;
constexpr size_t kSmallestBlock = size_t{64} << 10;  // two of pugixml's pages

// The arena of this thread's conversion, if it has one in use.
thread_local TreeArena* current_arena = nullptr;

// Each block pugixml gets is preceded by a header whose last byte says where
// it came from, so freeing needs no shared record of the arenas' ranges:
// arena memory is returned with its arena, malloc's goes back to free. The
// header keeps the arena's cache-line alignment (and malloc's own).
constexpr size_t kHeader = kAlignment;
constexpr uint8_t kFromMalloc = 0x4D;
constexpr uint8_t kFromArena = 0x41;

void* Tagged(void* block, uint8_t tag) {
  if (!block) return nullptr;
  uint8_t* bytes = static_cast<uint8_t*>(block);
  bytes[kHeader - 1] = tag;
  return bytes + kHeader;
}

// pugixml takes a null pointer as "out of memory" and reports it.
void* AllocateForTree(size_t size) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  if (!current_arena) return Tagged(std::malloc(size + kHeader), kFromMalloc);
  try {
    return Tagged(current_arena->Allocate(size + kHeader), kFromArena);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void FreeForTree(void* p) {
  if (!p) return;
  uint8_t* block = static_cast<uint8_t*>(p) - kHeader;
  if (block[kHeader - 1] == kFromMalloc) std::free(block);
}

// Installed before main, so every pugixml block of the program, the scheme
// document's included, carries the header. The functions keep no state of
// their own: two threads converting at once share nothing through them.
const bool kTreeAllocatorInstalled = [] {
  pugi::set_memory_management_functions(AllocateForTree, FreeForTree);
  return true;
}();

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

TreeArena::~TreeArena() = default;

TreeArena::Use::Use(TreeArena& arena, size_t expected_bytes) : previous_(current_arena) {
  if (arena.next_block_size_ == 0) arena.next_block_size_ = std::max(kSmallestBlock, expected_bytes);
  current_arena = &arena;
}

TreeArena::Use::~Use() { current_arena = previous_; }

void* TreeArena::Allocate(size_t size) {
  size = RoundUp(std::max<size_t>(size, 1), kAlignment);
  if (blocks_.empty() || blocks_.back().size - used_ < size) AddBlock(size);
  void* p = blocks_.back().bytes.get() + used_;
  used_ += size;
  return p;
}

void TreeArena::Rewind() {
  if (blocks_.empty()) return;
  if (blocks_.size() > 1) {
    // Blocks grow, so the last is the largest.
    Block kept = std::move(blocks_.back());
    blocks_.clear();
    blocks_.push_back(std::move(kept));
  }
  const uintptr_t begin = reinterpret_cast<uintptr_t>(blocks_.back().bytes.get());
  used_ = RoundUp(begin, kAlignment) - begin;
}

void TreeArena::AddBlock(size_t at_least) {
  // Each block doubles the last, so a poor first guess costs few blocks.
  const size_t size = RoundUp(std::max(next_block_size_, at_least), kAlignment);
  next_block_size_ = size * 2;
  Block block;
  // Room to align the start: new[] promises less than a cache line.
  block.bytes = AllocateLarge(size + kAlignment);
  block.size = size + kAlignment;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(block.bytes.get());
  used_ = RoundUp(begin, kAlignment) - begin;
  blocks_.push_back(std::move(block));
}

}  // namespace quarvel
