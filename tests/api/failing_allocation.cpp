// The replaced operator new of the api tests (see failing_allocation.h).
// Every form but the aligned ones is replaced, operator delete with them, so
// that what malloc gave goes back to free under the sanitizers too, which
// keep their own aligned forms.
#include "api/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> failFrom{0};  // 0: no allocation fails
}  // namespace

FailingAllocations::FailingAllocations(std::size_t fromBytes) { failFrom.store(fromBytes); }
FailingAllocations::~FailingAllocations() { failFrom.store(0); }

static void* allocate(std::size_t bytes) {
  const std::size_t from = failFrom.load(std::memory_order_relaxed);
  if (from != 0 && bytes >= from) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* operator new(std::size_t bytes) {
  if (void* block = allocate(bytes)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return ::operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
