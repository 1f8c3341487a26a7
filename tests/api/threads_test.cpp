// The library's calls on files from many threads at once: every run gives the
// bytes that it gives alone, and every refusal its own reason.  Meant to be run
// under ThreadSanitizer too, which sees the races that the results may not.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

constexpr int THREADS = 16;

class ThreadsTest : public CliTest {
 protected:
  // Runs body(k) for k = 0 .. THREADS-1, each on a thread of its own, all started together.
  template <class Body>
  void onEveryThread(Body body) {
    std::vector<std::thread> threads;
    for (int k = 0; k < THREADS; ++k) threads.emplace_back(body, k);
    for (std::thread& thread : threads) thread.join();
  }
};

TEST_F(ThreadsTest, FileRunsOnManyThreadsGiveTheirOwnBytes) {
  const huff::Tree builtin = huff::Tree::builtin();
  std::vector<std::string> texts;
  for (int k = 0; k < THREADS; ++k) {
    texts.push_back(textOf(testtext::englishLikeText(20000 + 3000 * static_cast<std::size_t>(k), 40 + k)));
    write("text" + std::to_string(k), texts.back());
  }
  huff::encodeFile(path("text0"), path("alone.huf"), builtin);
  const std::string alone = read("alone.huf");

  // Each thread writes its own outputs several times over, so that the runs
  // overlap in every step: begun, written, committed.
  std::vector<std::string> failures(THREADS);
  onEveryThread([&](int k) {
    const std::string name = std::to_string(k);
    try {
      for (int round = 0; round < 4; ++round) {
        huff::encodeFile(path("text" + name), path("packed" + name), builtin);
        huff::decodeFile(path("packed" + name), path("back" + name), builtin);
      }
    } catch (const huff::Error& error) {
      failures[static_cast<std::size_t>(k)] = error.what();
    }
  });
  for (int k = 0; k < THREADS; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(failures[static_cast<std::size_t>(k)], "");
    EXPECT_SAME_BYTES(read("back" + std::to_string(k)), texts[static_cast<std::size_t>(k)]);
  }
  EXPECT_SAME_BYTES(read("packed0"), alone);
  for (const std::string& name : listing()) EXPECT_NE(name.rfind(".huff-", 0), 0u) << "left behind: " << name;
}

// Calls of .hz on many threads at once, each asking for its own number of
// threads, give the bytes of one call alone: no call's count reaches another.
TEST_F(ThreadsTest, HzCallsOnManyThreadsGiveTheirOwnBytes) {
  Bytes text = testtext::englishLikeText(3 << 20, 60);
  const std::string noise = randomBytes(1 << 20, 61);
  text.insert(text.begin() + (1 << 20), noise.begin(), noise.end());
  const Bytes alone = huff::hz::compress(text);
  ASSERT_EQ(alone[4], 3);  // frames
  std::vector<std::string> failures(THREADS);
  onEveryThread([&](int k) {
    try {
      const unsigned threads = static_cast<unsigned>(k % 4);
      if (huff::hz::compress(text, {.threads = threads}) != alone) failures[static_cast<std::size_t>(k)] = "compress";
      if (huff::hz::decompress(alone, {.threads = threads}) != text) failures[static_cast<std::size_t>(k)] = "decompress";
    } catch (const huff::Error& error) {
      failures[static_cast<std::size_t>(k)] = error.what();
    }
  });
  for (int k = 0; k < THREADS; ++k) EXPECT_EQ(failures[static_cast<std::size_t>(k)], "") << k;
}

// The reason of a refused tree names that tree's own fault, whatever the other
// threads are loading.
TEST_F(ThreadsTest, RefusedTreesOnManyThreadsKeepTheirOwnReasons) {
  for (int k = 0; k < THREADS; ++k) {
    std::string file = threeLeafTreeFile();
    const int top = 600 + k;  // topNode, bytes 4 and 5, little-endian
    file[4] = static_cast<char>(top & 0xFF);
    file[5] = static_cast<char>(top >> 8);
    write("bad" + std::to_string(k) + ".tree", file);
  }
  std::vector<std::string> mismatches(THREADS);
  onEveryThread([&](int k) {
    const std::string expected = "Read tree FAILED: topNode " + std::to_string(600 + k) + " is out of range";
    for (int round = 0; round < 200; ++round) {
      std::string reason;
      try {
        huff::Tree::load(path("bad" + std::to_string(k) + ".tree"));
      } catch (const huff::Error& error) {
        reason = error.what();
      }
      if (reason != expected) {
        mismatches[static_cast<std::size_t>(k)] = reason;
        return;
      }
    }
  });
  for (int k = 0; k < THREADS; ++k) EXPECT_EQ(mismatches[static_cast<std::size_t>(k)], "") << k;
}

}  // namespace
