// Arenas of nodes and cells (see arena.h): chunks of a fixed size, handed out
// front to back and freed together.  A fitted tree makes about 2,300 nodes
// and cells, so a handful of chunks hold a whole build.
#include "huffman/arena.h"

#include <cstdint>
#include <new>

namespace huff {

namespace {
constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 16;
constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);

thread_local NodeArena* current = nullptr;

std::size_t roundedUp(std::size_t bytes) { return (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT; }
}  // namespace

NodeArena::NodeArena() : outer_(current) { current = this; }

NodeArena::~NodeArena() {
  current = outer_;
  for (unsigned char* chunk : chunks_) ::operator delete(chunk, std::align_val_t{ALIGNMENT});
}

void* NodeArena::take(std::size_t bytes) {
  bytes = roundedUp(bytes);
  if (bytes > CHUNK_BYTES) return nullptr;
  if (chunks_.empty() || CHUNK_BYTES - used_ < bytes) {
    auto* chunk = static_cast<unsigned char*>(::operator new(CHUNK_BYTES, std::align_val_t{ALIGNMENT}, std::nothrow));
    if (chunk == nullptr) return nullptr;
    try {
      chunks_.push_back(chunk);
    } catch (const std::bad_alloc&) {
      ::operator delete(chunk, std::align_val_t{ALIGNMENT});
      return nullptr;
    }
    used_ = 0;
  }
  void* block = chunks_.back() + used_;
  used_ += bytes;
  return block;
}

void* NodeArena::allocate(std::size_t bytes) {
  if (current == nullptr) return ::operator new(bytes, std::nothrow);
  void* block = current->take(bytes);
  if (block == nullptr) current->exhausted_ = true;
  return block;
}

}  // namespace huff

// Without an arena, nodes and cells are never freed, by design; the process's
// exit releases them.  In a sanitizer build, tell the leak checker that the
// blocks made by binTreeMake and listCons (kept out of line for this) are
// meant to stay.  Every other leak is still reported.
#if defined(__SANITIZE_ADDRESS__)
#define HUFF_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HUFF_LEAK_CHECKER 1
#endif
#endif

// The checker finds these by name, so they stay visible when the rest of the
// library is built hidden.
#ifdef HUFF_LEAK_CHECKER
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:binTreeMake\nleak:listCons\n";
}
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
  return "print_suppressions=0";
}
#endif
