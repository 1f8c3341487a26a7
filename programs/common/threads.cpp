// The programs' thread count and thread memory (see threads.h).  -T and
// HUFF_THREADS are read here alone, so that huff and huffz are steered the
// same way and the count reaches every library as a parameter.
#include "programs/common/threads.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdlib>

namespace huff {

unsigned threadsAsked(std::optional<unsigned> given) {
  if (given) return *given;
  const char* value = std::getenv("HUFF_THREADS");
  if (value == nullptr || *value == '\0' || *value == '-') return 0;
  char* end = nullptr;
  const unsigned long threads = std::strtoul(value, &end, 10);
  if (*end != '\0' || threads == 0) return 0;
  // Larger counts are a crew's most all the same.
  return threads > 4096 ? 4096u : static_cast<unsigned>(threads);
}

// Both are requests: where the platform refuses them, threads keep glibc's sizes.
void boundThreadMemory() {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, HEAP_BLOCK_BYTES);
  mallopt(M_TRIM_THRESHOLD, HEAP_KEPT_BYTES);
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, THREAD_STACK_BYTES) == 0) pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}

}  // namespace huff
