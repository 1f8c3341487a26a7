// Frames side by side (see parallel.h): the threads share one counter of the
// next frame and nothing else, but for the first exception any of them met.
#include "hz/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "files/quietthread.h"

namespace huff {

namespace {

struct SharedWork {
  std::atomic<std::size_t> next{0};
  std::size_t count = 0;
  const std::function<void(std::size_t, unsigned)>* work = nullptr;
  std::mutex lock;
  std::exception_ptr failure;  // the first, under lock
};

// An exception ends the thread's share and hands out no further frames: the
// caller rethrows it once every thread is back.
void takeWork(SharedWork* shared, unsigned worker) {
  try {
    for (std::size_t k = shared->next.fetch_add(1); k < shared->count; k = shared->next.fetch_add(1)) {
      (*shared->work)(k, worker);
    }
  } catch (...) {
    shared->next.store(shared->count);
    const std::lock_guard<std::mutex> hold(shared->lock);
    if (!shared->failure) shared->failure = std::current_exception();
  }
}

}  // namespace

void hzParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& work) {
  SharedWork shared;
  shared.count = count;
  shared.work = &work;
  const std::size_t helpers = std::min<std::size_t>(threads == 0 ? 0 : threads - 1, count == 0 ? 0 : count - 1);
  std::vector<std::thread> started;
  try {
    started.reserve(helpers);
    for (std::size_t k = 0; k < helpers; ++k) {
      started.push_back(startQuietThread(takeWork, &shared, static_cast<unsigned>(k + 1)));
    }
  } catch (const std::exception&) {
    // No more threads to be had: those started and the caller share the work.
  }
  takeWork(&shared, 0);
  for (std::thread& thread : started) thread.join();
  if (shared.failure) std::rethrow_exception(shared.failure);
}

}  // namespace huff
