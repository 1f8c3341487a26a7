// -T reaches the engine through HUFF_THREADS (see threads.h): the engine reads
// it where it starts its threads, so huff and huffz are steered the same way,
// and -T given on the command line wins over the variable in the environment.
#include "programs/common/threads.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace huff {

void applyThreadCount(unsigned threads) {
  if (threads == 0) threads = std::thread::hardware_concurrency() == 0 ? 1 : std::thread::hardware_concurrency();
  setenv("HUFF_THREADS", std::to_string(threads).c_str(), 1);
}

// Both are requests: where the platform refuses them, threads keep glibc's sizes.
void boundThreadMemory() {
  mallopt(M_ARENA_MAX, 1);
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, THREAD_STACK_BYTES) == 0) pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}

}  // namespace huff
