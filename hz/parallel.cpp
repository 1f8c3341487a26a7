// Frames side by side (see parallel.h): the threads share one counter of the
// next frame and nothing else.
#include "hz/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "files/quietthread.h"

namespace huff {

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
      started.push_back(startQuietThread(takeWork, &next, count, static_cast<unsigned>(k + 1), std::cref(work)));
    }
  } catch (const std::exception&) {
    // No more threads to be had: those started and the caller share the work.
  }
  takeWork(&next, count, 0, work);
  for (std::thread& thread : started) thread.join();
}

}  // namespace huff
