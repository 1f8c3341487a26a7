// The replaceable global operator new and delete of the fuzz programs (see
// scratch_heap.h).
//
// Each block is malloc'd with a header in front that links it into a list of
// the blocks made inside the scratch window, so that delete can unlink it and
// release can free what is left.  Blocks are still malloc'd one by one, so the
// address sanitizer keeps its red zones around each of them.  The aligned
// forms are left to the runtime: nothing here asks for over-aligned blocks.
#include "fuzz/scratch_heap.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
struct alignas(std::max_align_t) BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
  bool scratch;
};

// A list head that is itself never a block.
BlockHeader scratchBlocks{&scratchBlocks, &scratchBlocks, false};
bool collecting = false;
std::atomic_flag busy = ATOMIC_FLAG_INIT;

struct Lock {
  Lock() {
    while (busy.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~Lock() { busy.clear(std::memory_order_release); }
};
}  // namespace

static void* allocateBlock(std::size_t size) {
  auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + (size == 0 ? 1 : size)));
  if (header == nullptr) return nullptr;
  Lock lock;
  header->scratch = collecting;
  if (header->scratch) {
    header->next = scratchBlocks.next;
    header->prev = &scratchBlocks;
    scratchBlocks.next->prev = header;
    scratchBlocks.next = header;
  } else {
    header->prev = header->next = nullptr;
  }
  return header + 1;
}

static void releaseBlock(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  {
    Lock lock;
    if (header->scratch) {
      header->prev->next = header->next;
      header->next->prev = header->prev;
    }
  }
  std::free(header);
}

void scratchHeapBegin() {
  Lock lock;
  collecting = true;
}

void scratchHeapRelease() {
  BlockHeader* first;
  {
    Lock lock;
    collecting = false;
    first = scratchBlocks.next;
    scratchBlocks.next = scratchBlocks.prev = &scratchBlocks;
  }
  while (first != &scratchBlocks) {
    BlockHeader* next = first->next;
    std::free(first);
    first = next;
  }
}

static void* allocateOrThrow(std::size_t size) {
  void* block = allocateBlock(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateBlock(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateBlock(size); }
void operator delete(void* block) noexcept { releaseBlock(block); }
void operator delete[](void* block) noexcept { releaseBlock(block); }
void operator delete(void* block, std::size_t) noexcept { releaseBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { releaseBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { releaseBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { releaseBlock(block); }
