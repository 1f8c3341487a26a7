// Allocations that fail on demand, for the tests of what the library does when
// memory runs out: the api tests replace the global operator new, which fails
// every allocation of at least the armed size while a FailingAllocations lives
// (on any thread), and is plain malloc otherwise.
#pragma once

#include <cstddef>

class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t fromBytes);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};
