// The crew of a run: every job of a round runs once, on a thread the crew
// numbers, round after round; threads start only for rounds that have jobs
// for them; a job that throws ends its round with the exception on the
// caller's thread and leaves the crew fit for the next.
#include "common/workcrew.h"

#include <sched.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(WorkCrew, EveryJobRunsOnceOnANumberedThreadRoundAfterRound) {
  for (const unsigned threads : {1u, 2u, 3u, 15u}) {
    huff::WorkCrew crew(threads);
    EXPECT_EQ(crew.threads(), threads);
    for (const std::size_t jobs : {0u, 1u, 2u, 7u, 1000u}) {
      for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> runs(jobs);
        std::atomic<bool> numbered{true};
        crew.run(jobs, [&](std::size_t k, unsigned thread) {
          if (thread >= crew.threads()) numbered = false;
          runs[k].fetch_add(1);
        });
        for (std::size_t k = 0; k < jobs; ++k) ASSERT_EQ(runs[k].load(), 1) << threads << " threads, job " << k;
        ASSERT_TRUE(numbered.load()) << threads << " threads";
      }
    }
  }
}

// The threads of the process, as the system counts them.
std::size_t threadsNow() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// No thread starts until a round has jobs for two, and then only as many as
// its jobs: a run on a small input, which never has two jobs at once, costs
// no thread at all, however many it may use.
TEST(WorkCrew, ThreadsStartOnlyForRoundsWithJobsForThem) {
  const std::size_t before = threadsNow();
  huff::WorkCrew crew(8);
  EXPECT_EQ(crew.threads(), 8u);
  crew.run(1, [](std::size_t) {});
  crew.run(0, [](std::size_t) {});
  EXPECT_EQ(threadsNow(), before);
  crew.run(3, [](std::size_t) {});
  // A sanitizer may start a thread of its own with the process's second.
  const std::size_t afterThree = threadsNow();
  EXPECT_GE(afterThree, before + 2);
  EXPECT_LE(afterThree, before + 3);
  crew.run(2, [](std::size_t) {});
  EXPECT_EQ(threadsNow(), afterThree);
  crew.run(100, [](std::size_t) {});
  EXPECT_EQ(threadsNow(), afterThree + 5);
}

TEST(WorkCrew, AJobThatThrowsEndsTheRoundOnTheCallersThread) {
  huff::WorkCrew crew(4);
  EXPECT_THROW(crew.run(10000,
                        [&](std::size_t k) {
                          if (k == 3) throw std::runtime_error("job 3");
                        }),
               std::runtime_error);
  std::atomic<int> after{0};
  crew.run(100, [&](std::size_t) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 100);
}

TEST(WorkCrew, AllThreadsAreTheAffinitysAndEveryCountIsCapped) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
  const auto all = static_cast<unsigned>(CPU_COUNT(&cpus));
  EXPECT_EQ(huff::crewThreads(0), std::min(all, huff::CREW_MAX_THREADS));
  EXPECT_EQ(huff::crewThreads(3), 3u);
  EXPECT_EQ(huff::crewThreads(1000), huff::CREW_MAX_THREADS);
}

}  // namespace
