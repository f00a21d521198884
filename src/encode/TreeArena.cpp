#include "encode/TreeArena.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#include "util/LargeMemory.h"

namespace quarvel {

namespace {

// pugixml places its page headers and nodes at the start of what it gets;
// malloc's alignment is enough for them, a cache line keeps pages apart.
constexpr size_t kAlignment = 64;
constexpr size_t kSmallestBlock = size_t{64} << 10;  // two of pugixml's pages

thread_local TreeArena* current_arena = nullptr;

// The address ranges of every live arena's blocks: freeing looks here to
// tell arena memory (nothing to do) from malloc's.
struct Range {
  uintptr_t begin, end;
  const TreeArena* owner;
};
std::mutex ranges_mutex;
std::vector<Range> ranges;

// pugixml takes a null pointer as "out of memory" and reports it.
void* AllocateForTree(size_t size) {
  if (!current_arena) return std::malloc(size);
  try {
    return current_arena->Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void FreeForTree(void* p) {
  if (!p) return;
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  {
    std::lock_guard<std::mutex> lock(ranges_mutex);
    for (const Range& r : ranges)
      if (at >= r.begin && at < r.end) return;
  }
  std::free(p);
}

void InstallOnce() {
  static std::once_flag once;
  std::call_once(once, [] { pugi::set_memory_management_functions(AllocateForTree, FreeForTree); });
}

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

TreeArena::~TreeArena() {
  std::lock_guard<std::mutex> lock(ranges_mutex);
  std::erase_if(ranges, [this](const Range& r) { return r.owner == this; });
}

TreeArena::Use::Use(TreeArena& arena, size_t expected_bytes) : previous_(current_arena) {
  InstallOnce();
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
    blocks_.pop_back();
    {
      std::lock_guard<std::mutex> lock(ranges_mutex);
      const uintptr_t kept_begin = reinterpret_cast<uintptr_t>(kept.bytes.get());
      std::erase_if(ranges, [&](const Range& r) { return r.owner == this && r.begin != kept_begin; });
    }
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
  {
    std::lock_guard<std::mutex> lock(ranges_mutex);
    ranges.push_back(Range{begin, begin + block.size, this});
  }
  blocks_.push_back(std::move(block));
}

}  // namespace quarvel
