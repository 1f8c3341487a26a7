// The work crew (see workcrew.h).  A round is published under the lock with a
// new round number; jobs are handed out by one atomic counter, so a crew member
// that finishes early takes the next job, and the round ends when every helper
// has reported back.
#include "common/workcrew.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

#include "common/quietthread.h"

namespace huff {

unsigned crewThreads(unsigned asked) {
  if (asked == 0) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    asked = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? static_cast<unsigned>(CPU_COUNT(&cpus)) : 1;
  }
  return std::clamp(asked, 1u, CREW_MAX_THREADS);
}

WorkCrew::WorkCrew(unsigned threads) : threads_(crewThreads(threads)) {}

// Helpers for a round of jobs, up to threads_ with the caller.  A helper
// starts knowing the last round, so it waits for the next one whenever it
// gets to run.
void WorkCrew::startHelpers(std::size_t jobs) {
  const std::size_t wanted = std::min<std::size_t>(jobs, threads_) - 1;
  if (helpers_.size() >= wanted) return;
  helpers_.reserve(threads_ - 1);
  while (helpers_.size() < wanted) {
    const unsigned thread = static_cast<unsigned>(helpers_.size()) + 1;
    try {
      helpers_.push_back(startQuietThread(&WorkCrew::helperLoop, this, thread, round_));
    } catch (const std::system_error&) {
      // The crew is smaller; the caller takes the jobs that would have been this thread's.
      threads_ = thread;
      return;
    }
  }
}

WorkCrew::~WorkCrew() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void WorkCrew::takeJobs(unsigned thread) {
  try {
    for (std::size_t i = nextJob_.fetch_add(1, std::memory_order_relaxed); i < jobs_;
         i = nextJob_.fetch_add(1, std::memory_order_relaxed)) {
      call_(context_, i, thread);
    }
  } catch (...) {
    nextJob_.store(jobs_, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> held(lock_);
    if (!failure_) failure_ = std::current_exception();
  }
}

void WorkCrew::runRound(std::size_t jobs, JobCall call, const void* context) {
  if (jobs > 1 && threads_ > 1) startHelpers(jobs);
  if (helpers_.empty() || jobs <= 1) {
    for (std::size_t i = 0; i < jobs; ++i) call(context, i, 0);
    return;
  }
  {
    const std::lock_guard<std::mutex> held(lock_);
    call_ = call;
    context_ = context;
    jobs_ = jobs;
    nextJob_.store(0, std::memory_order_relaxed);
    busy_ = helpers_.size();
    failure_ = nullptr;
    ++round_;
  }
  started_.notify_all();
  takeJobs(0);
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> held(lock_);
    finished_.wait(held, [this] { return busy_ == 0; });
    failure.swap(failure_);
  }
  if (failure) std::rethrow_exception(failure);
}

void WorkCrew::helperLoop(unsigned thread, std::uint64_t seen) {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    started_.wait(held, [this, seen] { return round_ != seen || stopping_; });
    if (stopping_) return;
    seen = round_;
    held.unlock();
    takeJobs(thread);
    held.lock();
    if (--busy_ == 0) finished_.notify_one();
  }
}

}  // namespace huff
