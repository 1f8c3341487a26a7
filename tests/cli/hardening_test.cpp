// huff at the edges that real users and scripts reach: a generate run that
// fails, signals the caller ignores, names as long as the system allows, files
// of other owners, tree files read from pipes, and standard output as an
// output.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/same_bytes.h"

namespace {

class HardeningTest : public CliTest {};

// A failed or interrupted generate run leaves the earlier tree file and packed
// file as they were, so that the earlier packed file still expands.
TEST_F(HardeningTest, FailedGenerateRunKeepsTheEarlierTreeAndPackedFile) {
  const std::string book = letterText(3000, 1);
  write("book.txt", book);
  ASSERT_EQ(huff({"book.txt", "book.huf", "book.tree", "g"}).status, 0);
  const std::string earlierTree = read("book.tree");
  const std::string earlierPacked = read("book.huf");
  write("book2.txt", std::string(200000, 'z') + letterText(100000, 2));
  ASSERT_EQ(mkdir(path("DIR").c_str(), 0777), 0);

  const std::string leftAsItWas = "tree file book.tree left as it was: it is saved only together with its packed file\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string prefix;
    int status;
    std::string err;
  } cases[] = {
      {"packed file is a folder", {"book2.txt", "DIR", "book.tree", "g"}, "", 10,
       "compress open fail: Is a directory\n" + leftAsItWas},
      {"packed file in no folder", {"book2.txt", "none/p.huf", "book.tree", "g"}, "", 10,
       "compress open fail: No such file or directory\n" + leftAsItWas},
      // The shell reports the signal in words of its own.
      {"file size limit", {"book2.txt", "book.huf", "book.tree", "g"}, "ulimit -f 8;", 128 + SIGXFSZ, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = run("huff", c.args, c.prefix);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, fixedLines(">g<\n") + "Saved tree\n");
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_SAME_BYTES(read("book.tree"), earlierTree);
    EXPECT_SAME_BYTES(read("book.huf"), earlierPacked);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    const RunResult back = huff({"back.txt", "book.huf", "book.tree", "x"});
    EXPECT_EQ(back.status, 0);
    EXPECT_SAME_BYTES(read("back.txt"), book);
  }

  // A run that succeeds replaces both, and they belong together.
  const RunResult r = huff({"book2.txt", "book.huf", "book.tree", "g"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, fixedLines(">g<\n") + "Saved tree\n");
  EXPECT_NE(read("book.tree"), earlierTree);
  ASSERT_EQ(huff({"back.txt", "book.huf", "book.tree", "x"}).status, 0);
  EXPECT_SAME_BYTES(read("back.txt"), read("book2.txt"));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A signal the caller ignores (nohup, trap '' INT) does not end the run; one
// that it does not ignore still ends it, with no temporary left.
TEST_F(HardeningTest, SignalsTheCallerIgnoresStayIgnored) {
  {
    std::ofstream big(path("big"), std::ios::binary);
    const std::string block = letterText(1 << 20, 3);
    for (int k = 0; k < 60; ++k) big << block;
  }
  const struct {
    int signal;
    bool ignored;
  } cases[] = {{SIGHUP, true}, {SIGINT, true}, {SIGTERM, true}, {SIGHUP, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.ignored ? " ignored" : " default"));
    std::remove(path("p").c_str());
    const std::string huffPath = std::string(HUFF_BINARY_DIR) + "/huff";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.ignored) signal(c.signal, SIG_IGN);
      if (chdir(dir_.c_str()) != 0) _exit(99);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      execl(huffPath.c_str(), huffPath.c_str(), "big", "p", static_cast<char*>(nullptr));
      _exit(98);
    }
    // The signal lands once the packed file's temporary has data in it.
    bool caught = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!caught && std::chrono::steady_clock::now() < deadline) {
      for (const std::string& name : temporaries()) {
        struct stat info {};
        if (stat(path(name).c_str(), &info) == 0 && info.st_size > 0) caught = true;
      }
      if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(caught) << "the run ended before the signal";
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_TRUE(exists("p"));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      EXPECT_FALSE(exists("p"));
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
}

// Names whose last component or whole path is as long as the system accepts:
// the packed file, the text and the tree file.
TEST_F(HardeningTest, NamesAsLongAsTheSystemAcceptsWork) {
  const std::string text = letterText(5000, 4);
  write("t", text);
  ASSERT_EQ(huff({"t", "p.short"}).status, 0);
  // Folders of 200 bytes each, relative to the scratch folder: 4020 bytes.
  std::string deep;
  while (deep.size() < 4000) {
    deep += std::string(200, 'd') + "/";
    ASSERT_EQ(mkdir(path(deep).c_str(), 0777), 0);
  }
  const auto lastOfLength = [](std::size_t length) { return std::string(length, 'n'); };
  const auto pathOfLength = [&](std::size_t length) { return deep + std::string(length - deep.size(), 'p'); };
  // And a folder so long that no temporary's name fits beside a short last component.
  const std::string deepest = deep + std::string(70, 'e') + "/";
  ASSERT_EQ(mkdir(path(deepest).c_str(), 0777), -1);  // the whole path is too long from outside
  ASSERT_EQ(std::system(("cd " + shellQuote(path(deep)) + " && mkdir " + std::string(70, 'e')).c_str()), 0);
  const std::vector<std::string> names = {lastOfLength(248), lastOfLength(255), pathOfLength(4088),
                                          pathOfLength(4095), deepest + "abcd"};
  // Paths this long cannot be given whole to the system from outside the
  // scratch folder: they are read and removed relative to it.
  const int folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  const auto readHere = [folder](const std::string& name) {
    std::string bytes;
    const int fd = openat(folder, name.c_str(), O_RDONLY);
    if (fd < 0) return std::string("(missing)");
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return bytes;
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    std::string other = name;
    other.back() = 'x';
    const RunResult packed = huff({"t", name});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_SAME_BYTES(readHere(name), read("p.short"));
    const RunResult text_ = huff({other, name, "", "x"});
    ASSERT_EQ(text_.status, 0) << text_.err;
    EXPECT_SAME_BYTES(readHere(other), text);
    const RunResult generated = huff({"t", "p.generated", name, "g"});
    ASSERT_EQ(generated.status, 0) << generated.err;
    EXPECT_EQ(generated.out, fixedLines(">g<\n") + "Saved tree\n");
    EXPECT_EQ(readHere(name).size(), 2566u);
    ASSERT_EQ(huff({"back", "p.generated", name, "x"}).status, 0);
    EXPECT_SAME_BYTES(read("back"), text);
    unlinkat(folder, name.c_str(), 0);
    unlinkat(folder, other.c_str(), 0);
  }
  close(folder);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A replaced file never keeps set-user-ID or set-group-ID bits, and keeps its
// owner and group where the process may set them (here: as root).
TEST_F(HardeningTest, ReplacedFilesLoseSetIdBitsAndKeepTheirOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to own files of another user";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  write("t", letterText(2000, 5));
  ASSERT_EQ(huff({"t", "packed"}).status, 0);
  const struct {
    std::vector<std::string> args;
    std::string output;
    mode_t before;
    mode_t after;
  } cases[] = {
      {{"t", "out"}, "out", 06755, 0755},
      {{"t", "out"}, "out", 02640, 0640},
      {{"t", "out"}, "out", 0604, 0604},
      {{"out", "packed", "", "x"}, "out", 04755, 0755},
      {{"t", "p2", "out", "g"}, "out", 06644, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + c.args[0]);
    write(c.output, "earlier");
    ASSERT_EQ(chown(path(c.output).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(chmod(path(c.output).c_str(), c.before), 0);
    const RunResult r = huff(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(stat(path(c.output).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after);
    EXPECT_EQ(info.st_uid, nobody->pw_uid);
    EXPECT_EQ(info.st_gid, nobody->pw_gid);
    EXPECT_NE(read(c.output), "earlier");
  }
}

// A tree file given as a FIFO is read once: a tree cut short ends at once with
// the true reason, a whole one is used.
TEST_F(HardeningTest, TreeFileThroughAFifoIsReadOnce) {
  write("t", letterText(3000, 6));
  ASSERT_EQ(huff({"t", "p", "whole.tree", "g"}).status, 0);
  const std::string whole = read("whole.tree");
  const struct {
    std::string tree;
    int status;
    std::string err;
  } cases[] = {
      {whole.substr(0, 3), 10, "Read tree FAILED: the file ends inside its header\n"},
      {whole.substr(0, 100), 10, "Read tree FAILED: the file ends inside its node entries\n"},
      {bytesOf({0x58, 0x02, 0, 0, 0, 0}), 10, "Read tree FAILED: its node count 600 is above 512\n"},
      {whole, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree.size());
    write("tree.bytes", c.tree);
    std::remove(path("tree.fifo").c_str());
    ASSERT_EQ(mkfifo(path("tree.fifo").c_str(), 0666), 0);
    const RunResult r = shell("cat tree.bytes > tree.fifo & " + programCommand("huff") + " back p tree.fifo x");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) {
      EXPECT_SAME_BYTES(read("back"), read("t"));
    }
  }
}

// When the packed file or the text is standard output, the echo and fixed
// lines go to standard error, so the data on standard output is exact.
TEST_F(HardeningTest, DataOnStandardOutputIsExact) {
  const std::string text = letterText(4000, 7);
  write("T", text);
  ASSERT_EQ(huff({"T", "P"}).status, 0);
  const std::string packed = read("P");

  const struct {
    const char* what;
    std::string command;
    std::string file;  // what must hold exactly the data
    std::string data;
    std::string out;
    std::string err;
  } cases[] = {
      {"packed file to a pipe",
       programCommand("huff") + " T /dev/stdout | " + programCommand("huff") + " R /dev/stdin '' x", "R", text,
       fixedLines(">x<\n"), fixedLines()},
      {"packed file as /proc/self/fd/1", programCommand("huff") + " T /proc/self/fd/1 > out", "out", packed, "",
       fixedLines()},
      {"text as /dev/stdout", programCommand("huff") + " /dev/stdout P '' x > out", "out", text, "",
       fixedLines(">x<\n")},
      {"text as the file of standard output", programCommand("huff") + " out P '' x > out", "out", text, "",
       fixedLines(">x<\n")},
      {"packed file elsewhere", programCommand("huff") + " T P2", "P2", packed, fixedLines(), ""},
      {"generated tree, packed file to standard output", programCommand("huff") + " T /dev/stdout g.tree g > out",
       "out", "", "", fixedLines(">g<\n") + "Saved tree\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path("out").c_str());
    const RunResult r = shell(c.command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    if (!c.data.empty()) {
      EXPECT_SAME_BYTES(read(c.file), c.data);
    }
  }
  // The last case: the packed file written to standard output with a generated tree expands with it.
  ASSERT_EQ(huff({"R2", "out", "g.tree", "x"}).status, 0);
  EXPECT_SAME_BYTES(read("R2"), text);
}

}  // namespace

namespace {

// With no thread to be had and a stack of 24 KiB, every mode and every dump
// still ends with status 0 and the right files: nothing on the way needs a
// deep stack, and the work goes on without its helper threads.
TEST_F(HardeningTest, NoThreadsAndASmallStack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' own stack needs are larger than the limit under test";
#endif
  if (std::system("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "needs prlimit";
  // The process limit counts every process of the user, and does not bind
  // root, so the user is one of this test's own: nobody's processes elsewhere
  // (a parallel test) would make the exec itself fail.
  const uid_t user = static_cast<uid_t>(40000 + getpid() % 20000);
  const OtherUserFolder other(user, user, {"huff", "huffdump"});
  if (!other.unavailable().empty()) GTEST_SKIP() << other.unavailable();
  const std::string work = other.ownedFolder("work");
  ASSERT_FALSE(work.empty());
  const std::string text = letterText(300000, 8);
  write("t", text);
  write("empty", "");
  ASSERT_EQ(huff({"empty", "e.huf", "chain.tree", "g"}).status, 0);  // codes of up to 255 bits
  for (const char* name : {"t", "empty", "chain.tree"}) {
    ASSERT_TRUE(testsupport::writeText(work + "/" + name, read(name)));
  }
  const RunResult probe = shell(other.asUser(shellQuote(other.program("huffdump")) + " --version"));
  if (probe.status == 126) {
    GTEST_SKIP() << "programs cannot run from " << other.folder() << " here (noexec?): " << probe.err;
  }
  const struct {
    const char* program;
    std::string arguments;
    std::string output;  // a file that must hold expected afterwards
    std::string expected;
  } cases[] = {
      {"huff", "t p chain.tree", "", ""},
      {"huff", "back p chain.tree x", "back", text},
      {"huff", "t p2 g.tree g", "", ""},
      {"huff", "back2 p2 g.tree x", "back2", text},
      {"huff", "empty e2.huf g2.tree g", "e2.huf", bytesOf({8})},
      {"huffdump", "tree chain.tree > dump", "", ""},
      {"huffdump", "codes chain.tree > dump", "", ""},
      {"huffdump", "freq t > dump", "", ""},
      {"huffdump", "bits p > dump", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
    const RunResult r = shell(other.asUser("cd work && exec prlimit --nproc=1 --stack=24576 -- " +
                                           shellQuote(other.program(c.program)) + " " + c.arguments));
    EXPECT_EQ(r.status, 0) << r.err;
    if (!c.output.empty()) {
      EXPECT_SAME_BYTES(testsupport::readText(work + "/" + c.output), c.expected);
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    EXPECT_NE(entry.path().filename().string().rfind(".huff-", 0), 0u) << "a temporary left: " << entry.path();
  }
}

}  // namespace

namespace {

// Ordinary files need far less than 100 MB of address space, on any number of
// threads: every helper thread's stack and malloc arena count, and the
// programs keep both small.
TEST_F(HardeningTest, OrdinaryFilesPackAndExpandWithin100MB) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
  const std::string text = letterText(3000000, 11);
  write("t", text);
  for (const char* threads : {"1", "15", "64"}) {
    SCOPED_TRACE(std::string("HUFF_THREADS=") + threads);
    const std::string limited = std::string("ulimit -v 100000; HUFF_THREADS=") + threads;
    const RunResult packed = run("huff", {"t", "t.huf"}, limited);
    EXPECT_EQ(packed.status, 0) << packed.err;
    const RunResult expanded = run("huff", {"back", "t.huf", "", "x"}, limited);
    EXPECT_EQ(expanded.status, 0) << expanded.err;
    EXPECT_TRUE(read("back") == text);
    std::remove(path("back").c_str());
  }
}

// Under an address-space limit, each mode either succeeds or ends with "out of
// memory" and status 10, its earlier output intact and no temporary left:
// where exactly the memory runs out depends on the limit, so a range of
// limits is tried.
TEST_F(HardeningTest, OutOfMemoryEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
  const std::string text = letterText(300000, 9);
  write("t", text);
  ASSERT_EQ(huff({"t", "t.huf"}).status, 0);
  const std::string packed = read("t.huf");
  write("sample", letterText(2000, 10));
  ASSERT_EQ(huff({"sample", "sample.huf", "old.tree", "g"}).status, 0);
  const std::string oldTree = read("old.tree");

  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string output;
    std::string expected;
  } modes[] = {
      {"compression", {"t", "out"}, "out", packed},
      {"expansion", {"out", "t.huf", "", "x"}, "out", text},
      {"generation", {"t", "out", "old.tree", "g"}, "out", ""},
  };
  int ranOut = 0;
  for (int limit = 8000; limit <= 40000; limit += 2000) {
    for (const auto& m : modes) {
      SCOPED_TRACE(std::string(m.what) + " within " + std::to_string(limit) + " KiB");
      write(m.output, "earlier");
      write("old.tree", oldTree);
      const RunResult r = run("huff", m.args, "ulimit -v " + std::to_string(limit) + ";");
      if (r.status == 0) {
        if (!m.expected.empty()) {
          EXPECT_SAME_BYTES(read(m.output), m.expected);
        }
      } else {
        ++ranOut;
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.err.rfind("out of memory", 0), 0u) << r.err;
        EXPECT_SAME_BYTES(read(m.output), "earlier");
        EXPECT_SAME_BYTES(read("old.tree"), oldTree);
      }
      EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
  }
  EXPECT_GT(ranOut, 0) << "no limit made any run short of memory";
}

}  // namespace
