// Memory for the parse tree of one archive.
//
// pugixml builds its tree in pages of 32 KiB taken from a global allocation
// function. For an archive of a million elements that is tens of megabytes,
// and taken from malloc each 4 KiB of it costs a page fault when first
// written: on a virtual machine more time than the parse itself. While a
// TreeArena::Use is alive, this thread's pugixml allocations come instead from
// a few large blocks of the arena, backed by large pages (platform/LargeMemory.h),
// handed out in order. Freeing such memory does nothing; the arena returns it
// all at once when it goes, so it must outlive every document parsed into it
// (declare it before the document).
//
// Allocations outside a Use, and the freeing of them, go to malloc and free
// as pugixml's own functions do, so documents made anywhere else are not
// affected. The arena in use is the thread's own: conversions on several
// threads at once each parse into their own arena and share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quarvel {

class TreeArena {
 public:
  TreeArena() = default;
  TreeArena(const TreeArena&) = delete;
  TreeArena& operator=(const TreeArena&) = delete;
  ~TreeArena();

  // Routes this thread's pugixml allocations to `arena` for its lifetime.
  // `expected_bytes` sizes the first block (a guess; more blocks follow when
  // it is exceeded).
  class Use {
   public:
    Use(TreeArena& arena, size_t expected_bytes);
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use();

   private:
    TreeArena* previous_;
  };

  void* Allocate(size_t size);

  // Takes back everything handed out, for the next tree: the largest block
  // is kept for reuse, the others are returned. Every document parsed into
  // the arena must have been reset or destroyed before.
  void Rewind();

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
  };
  void AddBlock(size_t at_least);

  std::vector<Block> blocks_;
  size_t used_ = 0;  // bytes handed out from the last block
  size_t next_block_size_ = 0;
};

}  // namespace quarvel
