// Frames side by side (see parallel.h): the threads share one counter of the
// next frame and nothing else.
#include "hz/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace huff {

unsigned hzThreadCount() {
  if (const char* value = std::getenv("HUFF_THREADS"); value != nullptr) {
    char* end = nullptr;
    const unsigned long count = std::strtoul(value, &end, 10);
    if (end != value && *end == '\0' && count >= 1 && count <= 1024) return static_cast<unsigned>(count);
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

static void takeWork(std::atomic<std::size_t>* next, std::size_t count, unsigned worker,
                     const std::function<void(std::size_t, unsigned)>& work) {
  for (std::size_t k = next->fetch_add(1); k < count; k = next->fetch_add(1)) work(k, worker);
}

void hzParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& work) {
  std::atomic<std::size_t> next{0};
  const std::size_t helpers = std::min<std::size_t>(threads == 0 ? 0 : threads - 1, count == 0 ? 0 : count - 1);
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k) {
      started.emplace_back(takeWork, &next, count, static_cast<unsigned>(k + 1), std::cref(work));
    }
  } catch (const std::exception&) {
    // No more threads to be had: those started and the caller share the work.
  }
  takeWork(&next, count, 0, work);
  for (std::thread& thread : started) thread.join();
}

}  // namespace huff
