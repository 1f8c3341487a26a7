// A fixed crew of threads that run the numbered jobs of one round side by side,
// the calling thread among them.  The fast engine codes the pieces of each
// block this way; its threads start once per run, not once per block.
//
// Job bodies must not throw: an exception that leaves a thread ends the
// process.  Where a thread cannot be started (a process limit, say), the crew
// is smaller, down to the caller alone, and every job still runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace huff {

class WorkCrew {
 public:
  explicit WorkCrew(unsigned threads);  // threads counts the caller
  ~WorkCrew();
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Calls job(i) once for every i below jobs and returns when all are done.
  template <class Job>
  void run(std::size_t jobs, const Job& job) {
    runRound(jobs, [](const void* context, std::size_t i) { (*static_cast<const Job*>(context))(i); }, &job);
  }

 private:
  using JobCall = void (*)(const void* context, std::size_t i);
  void runRound(std::size_t jobs, JobCall call, const void* context);
  void takeJobs();
  void helperLoop();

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
  std::vector<std::thread> helpers_;
};

}  // namespace huff
