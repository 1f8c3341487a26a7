// The one crew of threads of a run: every part of the libraries that works
// side by side (the fast engine's pieces of a block, the range counter, the
// frame planner, the frames of an .hz file) runs its numbered jobs as rounds
// of one crew, the calling thread among them.  The crew is made by whoever
// starts the run, with the thread count it was given, and its threads start
// once, not once a round: with the first round that has jobs for them, and
// only as many as a round has jobs, so that a run that never has two jobs at
// once (a small file) starts none.
//
// A job may take the number of the thread that runs it (0 for the caller,
// then 1 up to threads() - 1), so that each thread can keep scratch room of
// its own.  Where a thread cannot be started (a process limit, say), the crew
// is smaller, down to the caller alone, and every job still runs.  A job that
// throws (it may run out of memory) ends the handing out of jobs; the round
// waits for the jobs already begun and throws the first exception again on
// the caller's thread.  A round is not begun from within a job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace huff {

// The most threads a crew has: beyond this many the pieces of the work grow
// too small to gain.
inline constexpr unsigned CREW_MAX_THREADS = 64;

// The threads of a crew asked for as asked: 0 means all the process may use
// (the CPUs of its affinity mask), and any count is taken as at most
// CREW_MAX_THREADS.
unsigned crewThreads(unsigned asked);

class WorkCrew {
 public:
  explicit WorkCrew(unsigned threads);  // threads counts the caller; 0 as for crewThreads
  ~WorkCrew();
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  // The most threads that run a round's jobs, the caller's among them: the
  // count asked for, until a thread could not be started.  Scratch room of
  // this many threads serves every round.
  unsigned threads() const { return threads_; }

  // Calls job(i), or job(i, thread), once for every i below jobs and returns
  // when all are done.
  template <class Job>
  void run(std::size_t jobs, const Job& job) {
    if constexpr (std::is_invocable_v<const Job&, std::size_t, unsigned>) {
      runRound(jobs, [](const void* context, std::size_t i, unsigned thread) {
        (*static_cast<const Job*>(context))(i, thread);
      }, &job);
    } else {
      runRound(jobs, [](const void* context, std::size_t i, unsigned) { (*static_cast<const Job*>(context))(i); },
               &job);
    }
  }

 private:
  using JobCall = void (*)(const void* context, std::size_t i, unsigned thread);
  void runRound(std::size_t jobs, JobCall call, const void* context);
  void takeJobs(unsigned thread);
  void startHelpers(std::size_t jobs);
  void helperLoop(unsigned thread, std::uint64_t seen);

  unsigned threads_;

  std::mutex lock_;
  std::condition_variable started_;
  std::condition_variable finished_;
  std::uint64_t round_ = 0;
  std::size_t busy_ = 0;  // helpers still in the round
  bool stopping_ = false;
  JobCall call_ = nullptr;
  const void* context_ = nullptr;
  std::size_t jobs_ = 0;
  std::atomic<std::size_t> nextJob_{0};
  std::exception_ptr failure_;  // the round's first, under lock_
  std::vector<std::thread> helpers_;
};

}  // namespace huff
