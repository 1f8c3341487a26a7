// What an output does to an existing name (files/atomicfile.h, OutputRules):
// huff's rewrite of the file it names, huffz's new file under the name, the
// exclusive and durable commits, and outputs begun on many threads at once.
// Each test stands where an attacker or another run would stand: between the
// Begin and the Commit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/atomicfile.h"
#include "files/files_test_support.h"

using namespace huff;

namespace {

using files_test::exists;
using files_test::readText;
using files_test::writeText;
using files_test::writeThrough;
namespace fs = std::filesystem;

constexpr OutputRules REWRITE{};
constexpr OutputRules REPLACE{.replaceName = true};


struct stat statusOf(const std::string& name) {
  struct stat status {};
  EXPECT_EQ(lstat(name.c_str(), &status), 0) << name;
  return status;
}

class OutputRulesTest : public files_test::ScratchTest {
 protected:
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder())) {
      if (entry.path().filename().string().rfind(".huff-", 0) == 0) found.push_back(entry.path().filename());
    }
    return found;
  }
  void TearDown() override {
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    files_test::ScratchTest::TearDown();
  }
};

// Whoever may write the folder can swap the temporary's name for a link to
// another file between the Begin and the first write: the output still goes
// into the file that Begin made, and the other file is never touched.
TEST_F(OutputRulesTest, TheTemporaryIsWrittenThroughItsOwnDescriptor) {
  for (const OutputRules rules : {REWRITE, REPLACE}) {
    SCOPED_TRACE(rules.replaceName ? "replace" : "rewrite");
    writeText(path("victim"), "the victim's own bytes");
    const std::string name = path("out");
    AtomicOutput output;
    ASSERT_EQ(atomicOutputBegin(&output, name.c_str(), rules), 1);
    const std::string temporary = path(output.temporaryBase);
    ASSERT_EQ(unlink(temporary.c_str()), 0);
    ASSERT_EQ(symlink(path("victim").c_str(), temporary.c_str()), 0);

    writeThrough(&output, "the run's output");
    EXPECT_EQ(readText(path("victim")), "the victim's own bytes");
    // The commit moves whatever holds the name now; the victim's bytes stay its own.
    atomicOutputCommit(&output);
    EXPECT_EQ(readText(path("victim")), "the victim's own bytes");
    fs::remove(name);
  }
}

// huffz: a symbolic link under the output's name, to a file or to nothing, is
// itself replaced by the new file; what it pointed to is never written.
TEST_F(OutputRulesTest, ReplacingANameReplacesALinkItself) {
  const struct {
    const char* what;
    bool targetExists;
  } cases[] = {{"a link to a file", true}, {"a dangling link", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("target"));
    fs::remove(path("out"));
    if (c.targetExists) writeText(path("target"), "target");
    ASSERT_EQ(symlink("target", path("out").c_str()), 0);
    AtomicOutput output;
    ASSERT_EQ(atomicOutputBegin(&output, path("out").c_str(), REPLACE), 1);
    EXPECT_EQ(output.kind, AtomicOutput::Kind::Temporary);
    writeThrough(&output, "new");
    ASSERT_EQ(atomicOutputCommit(&output), 1);
    EXPECT_TRUE(S_ISREG(statusOf(path("out")).st_mode));
    EXPECT_EQ(readText(path("out")), "new");
    EXPECT_EQ(exists(path("target")), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(readText(path("target")), "target");
    }
  }
}

// A file with other hard links: huff's rewrite copies the finished content into
// it, so every link sees it, and until then (an abandoned run) every link holds
// the old content; huffz's new file takes the name alone.
TEST_F(OutputRulesTest, HardLinksSeeARewriteAndKeepTheirContentOnAReplace) {
  const std::string longer(100000, 'n');
  for (const OutputRules rules : {REWRITE, REPLACE}) {
    SCOPED_TRACE(rules.replaceName ? "replace" : "rewrite");
    fs::remove(path("out"));
    fs::remove(path("other"));
    writeText(path("out"), "the old content, longer than the short new one");
    ASSERT_EQ(chmod(path("out").c_str(), 06750), 0);
    ASSERT_EQ(link(path("out").c_str(), path("other").c_str()), 0);
    const ino_t inode = statusOf(path("out")).st_ino;

    AtomicOutput abandoned;
    ASSERT_EQ(atomicOutputBegin(&abandoned, path("out").c_str(), rules), 1);
    writeThrough(&abandoned, "never committed");
    atomicOutputAbandon(&abandoned);
    EXPECT_EQ(readText(path("out")), "the old content, longer than the short new one");
    EXPECT_EQ(readText(path("other")), "the old content, longer than the short new one");

    for (const std::string& content : {std::string("short"), longer}) {
      AtomicOutput output;
      ASSERT_EQ(atomicOutputBegin(&output, path("out").c_str(), rules), 1);
      writeThrough(&output, content);
      EXPECT_NE(readText(path("out")), content) << "written before the commit";
      ASSERT_EQ(atomicOutputCommit(&output), 1);
      EXPECT_EQ(readText(path("out")), content);
      const struct stat now = statusOf(path("out"));
      EXPECT_EQ(now.st_mode & 07777, 0750u);
      if (rules.replaceName) {
        EXPECT_NE(now.st_ino, inode);
        EXPECT_EQ(now.st_nlink, 1u);
        EXPECT_EQ(readText(path("other")), "the old content, longer than the short new one");
      } else {
        EXPECT_EQ(now.st_ino, inode);
        EXPECT_EQ(now.st_nlink, 2u);
        EXPECT_EQ(readText(path("other")), content);
      }
    }
  }
}

// The name of a hard-linked file given to another file between Begin and
// Commit: the new content takes the name, and the file that was there at
// Begin (still under its other name) is left alone.
TEST_F(OutputRulesTest, ARewriteFollowsTheNameNotTheFileItFoundThere) {
  writeText(path("out"), "old");
  ASSERT_EQ(link(path("out").c_str(), path("other").c_str()), 0);
  AtomicOutput output;
  ASSERT_EQ(atomicOutputBegin(&output, path("out").c_str()), 1);
  EXPECT_EQ(output.kind, AtomicOutput::Kind::CopiedIn);
  writeText(path("moved"), "another file");
  ASSERT_EQ(rename(path("moved").c_str(), path("out").c_str()), 0);
  writeThrough(&output, "new");
  ASSERT_EQ(atomicOutputCommit(&output), 1);
  EXPECT_EQ(readText(path("out")), "new");
  EXPECT_EQ(readText(path("other")), "old");
}

// A pair whose first file has other links: the second is renamed (and can be
// put back), the first copied into.
TEST_F(OutputRulesTest, APairWithAHardLinkedFileIsCommittedWhole) {
  writeText(path("packed"), "old packed");
  ASSERT_EQ(link(path("packed").c_str(), path("packed-link").c_str()), 0);
  writeText(path("tree"), "old tree");
  AtomicOutput packed;
  AtomicOutput tree;
  ASSERT_EQ(atomicOutputBegin(&packed, path("packed").c_str()), 1);
  ASSERT_EQ(atomicOutputBegin(&tree, path("tree").c_str()), 1);
  writeThrough(&packed, "new packed");
  writeThrough(&tree, "new tree");
  ASSERT_EQ(atomicOutputCommitBoth(&packed, &tree), 1);
  EXPECT_EQ(readText(path("packed-link")), "new packed");
  EXPECT_EQ(readText(path("tree")), "new tree");
}

// An exclusive commit takes the name only if it is still free: a file that
// another run put there after the Begin stays, the commit fails with EEXIST
// and the temporary is gone.  Without the rule, the commit replaces it.
TEST_F(OutputRulesTest, AnExclusiveCommitLosesToAFileThatCameFirst) {
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "replacing");
    fs::remove(path("out"));
    AtomicOutput output;
    ASSERT_EQ(atomicOutputBegin(&output, path("out").c_str(), OutputRules{.replaceName = true, .exclusive = exclusive}),
              1);
    writeThrough(&output, "second");
    writeText(path("out"), "first");
    errno = 0;
    EXPECT_EQ(atomicOutputCommit(&output), exclusive ? 0 : 1);
    EXPECT_EQ(readText(path("out")), exclusive ? "first" : "second");
    if (exclusive) {
      EXPECT_EQ(errno, EEXIST);
    }
  }
  AtomicOutput free;
  ASSERT_EQ(atomicOutputBegin(&free, path("free").c_str(), OutputRules{.exclusive = true, .durable = true}), 1);
  writeThrough(&free, "durable");
  ASSERT_EQ(atomicOutputCommit(&free), 1);
  EXPECT_EQ(readText(path("free")), "durable");
}

// Outputs begun, written and committed on many threads at once, while a
// signal handler's walk runs beside them: every output that the walk did not
// take is complete and nothing is left over.
TEST_F(OutputRulesTest, ManyThreadsAtOnceWithTheHandlersWalkBeside) {
  constexpr int THREADS = 16;
  constexpr int ROUNDS = 40;
  std::vector<int> committed(THREADS, 0);
  std::vector<std::string> faults(THREADS);
  std::atomic<bool> done{false};
  std::thread walker([&] {
    while (!done.load()) atomicOutputRemovePending();
  });
  std::vector<std::thread> threads;
  for (int k = 0; k < THREADS; ++k) {
    threads.emplace_back([&, k] {
      const std::string name = path("out" + std::to_string(k));
      for (int round = 0; round < ROUNDS; ++round) {
        AtomicOutput held[3];
        for (AtomicOutput& output : held) {
          if (atomicOutputBegin(&output, name.c_str()) != 1) faults[k] = std::strerror(errno);
        }
        for (AtomicOutput& output : held) {
          if (FileHandle stream = atomicOutputStream(&output)) {
            std::fputs(std::to_string(round).c_str(), stream);
            std::fclose(stream);
          }
          // The walk may have removed the temporary: then the commit fails, as after a signal.
          const int result = atomicOutputCommit(&output);
          if (result == 1) ++committed[k];
          if (result != 1 && errno != ENOENT) faults[k] = std::strerror(errno);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  done.store(true);
  walker.join();
  for (int k = 0; k < THREADS; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(faults[k], "");
    if (committed[k] > 0) {
      EXPECT_TRUE(exists(path("out" + std::to_string(k))));
    }
  }
}

}  // namespace
