// The replaced operator new of the api tests (see failing_allocation.h).
// operator delete is replaced with it, so that what malloc gave goes back to
// free under the sanitizers too; the array and nothrow forms reach these
// through the standard library's own definitions.
#include "api/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> failFrom{0};  // 0: no allocation fails
}  // namespace

FailingAllocations::FailingAllocations(std::size_t fromBytes) { failFrom.store(fromBytes); }
FailingAllocations::~FailingAllocations() { failFrom.store(0); }

void* operator new(std::size_t bytes) {
  const std::size_t from = failFrom.load(std::memory_order_relaxed);
  if (from != 0 && bytes >= from) throw std::bad_alloc();
  if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
