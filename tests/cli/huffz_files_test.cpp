// huffz's files as an attacker and a victim meet them: set-ID bits and owners
// across users, two runs after one name, links under the output's name, a
// temporary swapped while a run stands still, --rm and the disk, and inputs
// that are pipes or devices.  Races are forced with huffz_hooked, which holds
// a run at a test point (programs/huffz/testpoint.h) until the test lets it go.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/same_bytes.h"

namespace {

namespace fs = std::filesystem;

struct stat statusOf(const std::string& name) {
  struct stat status {};
  EXPECT_EQ(lstat(name.c_str(), &status), 0) << name;
  return status;
}

class HuffzFilesTest : public CliTest {
 protected:
  // The one temporary in the folder (a held run's).
  std::string theTemporary() const {
    const std::vector<std::string> found = temporaries();
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? "" : found.front();
  }
};

// A set-user-ID program of nobody's, compressed by nobody and expanded by
// root, comes out without its set-ID bits and owned by nobody; a root file
// loses them too; a file whose owner and group a user cannot give its output
// keeps no more for the output's group than for others.
TEST_F(HuffzFilesTest, SetIdBitsNeverSurviveAndTheOwnerFollowsTheInput) {
  const OtherUserFolder nobody({"huff", "huffz"});
  if (!nobody.unavailable().empty()) GTEST_SKIP() << nobody.unavailable();
  const std::string work = nobody.ownedFolder("work");
  ASSERT_FALSE(work.empty());
  const std::string copy = shellQuote(nobody.program("huffz"));

  RunResult r = shell(nobody.asUser("cd work && cp /bin/true evil && chmod 6755 evil && " + copy + " --rm evil"));
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat packed = statusOf(work + "/evil.hz");
  EXPECT_EQ(packed.st_mode & 07777, 0755u);
  EXPECT_EQ(packed.st_uid, nobody.uid);

  r = shell("cd " + shellQuote(work) + " && " + copy + " -d evil.hz");
  ASSERT_EQ(r.status, 0) << r.err;
  const struct stat expanded = statusOf(work + "/evil");
  EXPECT_EQ(expanded.st_mode & 07777, 0755u);
  EXPECT_EQ(expanded.st_uid, nobody.uid);
  EXPECT_EQ(expanded.st_gid, nobody.gid);
  EXPECT_EQ(shell(shellQuote(work + "/evil")).status, 0) << "the program itself is whole";

  write("root-suid", letterText(3000, 1));
  ASSERT_EQ(chmod(path("root-suid").c_str(), 04711), 0);
  ASSERT_EQ(huffz({"root-suid"}).status, 0);
  EXPECT_EQ(statusOf(path("root-suid.hz")).st_mode & 07777, 0711u);

  // Root's file, readable by all and writable by root's group: nobody's copy
  // cannot be given root's group, so its group may read as others may, no more.
  const std::string rootFile = work + "/root-owned";
  testsupport::writeText(rootFile, letterText(3000, 2));
  ASSERT_EQ(chmod(rootFile.c_str(), 0664), 0);
  r = shell(nobody.asUser("cd work && " + copy + " root-owned"));
  ASSERT_EQ(r.status, 0) << r.err;
  packed = statusOf(rootFile + ".hz");
  EXPECT_EQ(packed.st_uid, nobody.uid);
  EXPECT_EQ(packed.st_mode & 07777, 0644u);
}

// Two runs after one output name without -f: the one that commits first keeps
// the name, the other fails as if the name had been there from the start and
// keeps its input.  With -f, the later one replaces it.
TEST_F(HuffzFilesTest, TwoRunsForOneNameWithoutForceOneWins) {
  write("A", letterText(20000, 3));
  write("B", letterText(20000, 4));
  ASSERT_TRUE(startHeld("output-commit", {"--rm", "-o", "out.hz", "A"}));
  const RunResult b = huffz({"--rm", "-o", "out.hz", "B"});
  ASSERT_EQ(b.status, 0) << b.err;
  const RunResult a = finishHeld();
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.err, "huffz: out.hz: already exists; not overwritten (use -f to overwrite)\n");
  EXPECT_TRUE(exists("A"));
  EXPECT_FALSE(exists("B"));
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  EXPECT_EQ(huffz({"-dc", "out.hz"}).out, letterText(20000, 4));

  write("B", letterText(20000, 4));
  ASSERT_TRUE(startHeld("output-commit", {"-f", "--rm", "-o", "out.hz", "A"}));
  ASSERT_EQ(huffz({"-f", "-o", "out.hz", "B"}).status, 0);
  const RunResult forced = finishHeld();
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_FALSE(exists("A"));
  EXPECT_EQ(huffz({"-dc", "out.hz"}).out, letterText(20000, 3));
}

// A symbolic link under the output's name is replaced by the new file, to a
// file or to nothing; a damaged input leaves the link as it was and writes
// nothing where it points; without -f it is an existing name like any other.
// So is a file with other hard links.
TEST_F(HuffzFilesTest, LinksUnderTheOutputsNameAreReplacedNeverWrittenThrough) {
  const std::string text = letterText(20000, 5);
  write("x", text);
  ASSERT_EQ(huffz({"x"}).status, 0);
  ASSERT_EQ(rename(path("x.hz").c_str(), path("good.hz").c_str()), 0);
  std::string damaged = read("good.hz");
  damaged[damaged.size() - 9] ^= 0x55;
  write("damaged.hz", damaged);
  write("victim", "the victim's own text");
  ASSERT_EQ(chmod(path("victim").c_str(), 0600), 0);

  const struct {
    const char* what;
    const char* linkTo;
    const char* packed;
    int status;
  } cases[] = {
      {"a link to a file", "victim", "good.hz", 0},
      {"a dangling link", "target", "good.hz", 0},
      {"a dangling link, damaged input", "target", "damaged.hz", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("x"));
    fs::remove(path("target"));
    ASSERT_EQ(symlink(c.linkTo, path("x").c_str()), 0);
    write("x.hz", read(c.packed));
    EXPECT_EQ(huffz({"-d", "x.hz"}).status, 1) << "without -f the link is an existing name";
    const RunResult r = huffz({"-d", "-f", "x.hz"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_SAME_BYTES(read("victim"), "the victim's own text");
    EXPECT_FALSE(exists("target"));
    EXPECT_EQ(S_ISLNK(statusOf(path("x")).st_mode), c.status != 0);
    if (c.status == 0) {
      EXPECT_SAME_BYTES(read("x"), text);
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }

  // A file with another hard link gives way to the new file as well: the other
  // name keeps what it held.
  fs::remove(path("x"));
  write("x", "earlier");
  ASSERT_EQ(link(path("x").c_str(), path("elsewhere").c_str()), 0);
  write("x.hz", read("good.hz"));
  ASSERT_EQ(huffz({"-d", "-f", "x.hz"}).status, 0);
  EXPECT_SAME_BYTES(read("x"), text);
  EXPECT_EQ(statusOf(path("x")).st_nlink, 1u);
  EXPECT_SAME_BYTES(read("elsewhere"), "earlier");
}

// Whoever may write the folder swaps the temporary for a link to another file
// while the run stands between the creation and the first write: the run's
// bytes still go into the file it made, and the other file is not touched.
TEST_F(HuffzFilesTest, ASwappedTemporaryDoesNotRedirectTheOutput) {
  write("t", letterText(30000, 6));
  write("victim", "the victim's own text");
  ASSERT_TRUE(startHeld("output-created", {"t"}));
  const std::string temporary = path(theTemporary());
  ASSERT_EQ(unlink(temporary.c_str()), 0);
  ASSERT_EQ(symlink(path("victim").c_str(), temporary.c_str()), 0);
  finishHeld();
  EXPECT_SAME_BYTES(read("victim"), "the victim's own text");
  fs::remove(path("t.hz"));
}

// The names in a folder of the scratch folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Whoever may rename a folder of the path swaps it for a link to a folder of
// the victim's while the run stands still: after the input was opened, after
// a walk read the folder above, or before the input goes.  The run keeps to
// the folder it opened, so the victim's folder gets nothing and loses
// nothing, and an input whose name was given to another file is kept.
TEST_F(HuffzFilesTest, AFolderSwappedForALinkDoesNotRedirectTheRun) {
  const std::string text = letterText(30000, 10);
  write("packed", text);
  ASSERT_EQ(huffz({"-f", "-o", "packed.hz", "packed"}).status, 0);
  const struct {
    const char* what;
    const char* point;
    std::vector<std::string> args;
    const char* input;    // in d/sub
    const char* swapped;  // the folder swapped for a link to victim/
    int status;
    const char* err;
    std::vector<std::string> left;  // in the swapped folder, moved aside to its name + ".old"
  } cases[] = {
      {"packing a walk, the input open", "output-created", {"-r", "--rm", "d"}, "x", "d/sub", 0, "", {"x.hz"}},
      {"expanding a walk, the input open", "output-created", {"-d", "-r", "--rm", "d"}, "x.hz", "d/sub", 0, "", {"x"}},
      {"expanding a walk, the folder above read",
       "folder-listed",
       {"-d", "-r", "--rm", "d"},
       "x.hz",
       "d/sub",
       2,
       "huffz: d/sub: warning: is a symbolic link to a folder, not followed\n",
       {"x.hz"}},
      {"a path named, before the removal", "input-removal", {"--rm", "d/sub/x"}, "x", "d/sub", 0, "", {"x.hz"}},
      {"the folder of -o", "output-created", {"-o", "out/sub/x.hz", "d/sub/x"}, "x", "out/sub", 0, "", {"x.hz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path("d"));
    fs::remove_all(path("out"));
    fs::remove_all(path("victim"));
    fs::create_directories(path("d/sub"));
    fs::create_directories(path("out/sub"));
    fs::create_directories(path("victim"));
    write("d/sub/x", text);
    write("d/sub/x.hz", read("packed.hz"));
    fs::remove(path(std::string("d/sub/") + (std::string(c.input) == "x" ? "x.hz" : "x")));
    write("victim/x", "the victim's own text");
    write("victim/x.hz", "the victim's own packed file");
    ASSERT_TRUE(startHeld(c.point, c.args));
    const std::string swapped = path(c.swapped);
    fs::rename(swapped, swapped + ".old");
    fs::create_directory_symlink(path("victim"), swapped);
    const RunResult r = finishHeld();
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(namesIn(path("victim")), (std::vector<std::string>{"x", "x.hz"}));
    EXPECT_SAME_BYTES(read("victim/x"), "the victim's own text");
    EXPECT_SAME_BYTES(read("victim/x.hz"), "the victim's own packed file");
    EXPECT_EQ(namesIn(swapped + ".old"), c.left);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
  }
  EXPECT_SAME_BYTES(huffz({"-dc", "out/sub.old/x.hz"}).out, text);

  // The input's name given to another file before it goes: that file stays.
  fs::remove_all(path("d"));
  fs::create_directories(path("d"));
  write("d/x", text);
  ASSERT_TRUE(startHeld("input-removal", {"--rm", "d/x"}));
  write("d/other", "another file");
  fs::rename(path("d/other"), path("d/x"));
  const RunResult r = finishHeld();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "huffz: d/x: warning: not removed: it is no longer the file that was read\n");
  EXPECT_SAME_BYTES(read("d/x"), "another file");
  EXPECT_SAME_BYTES(huffz({"-dc", "d/x.hz"}).out, text);
}

// Any signal whose default ends the process takes the run's temporary with
// it, and the run then ends of that signal, as the shell shows it; the input
// stays.  A signal the caller ignores stays ignored.  (A run started in the
// background, as the held run is, ignores SIGINT and SIGQUIT as the shell
// gives them to it.)
TEST_F(HuffzFilesTest, EverySignalThatEndsARunTakesItsTemporary) {
  write("t", letterText(30000, 11));
  for (const int signal :
       {SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGHUP, SIGTERM, SIGXFSZ, SIGPWR, SIGRTMIN + 1}) {
    SCOPED_TRACE(strsignal(signal));
    ASSERT_TRUE(startHeld("output-created", {"t"}));
    EXPECT_EQ(temporaries().size(), 1u);
    ASSERT_EQ(kill(heldProcess(), signal), 0);
    const RunResult r = waitHeld();
    EXPECT_EQ(r.status, 128 + signal);
    EXPECT_EQ(r.err.find("huffz"), std::string::npos) << r.err;
    EXPECT_EQ(listing(), std::vector<std::string>{"t"});
  }
  // Ignored here, and so in the run started from here (nohup's way).
  const auto before = std::signal(SIGUSR1, SIG_IGN);
  const bool held = startHeld("output-created", {"t"});
  std::signal(SIGUSR1, before);
  ASSERT_TRUE(held);
  ASSERT_EQ(kill(heldProcess(), SIGUSR1), 0);
  const RunResult r = finishHeld();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listing(), (std::vector<std::string>{"t", "t.hz"}));
}

// While an output is written it is its owner's alone; the input's permissions
// come at the commit.
TEST_F(HuffzFilesTest, AnOutputIsPrivateUntilItIsComplete) {
  write("secret", letterText(30000, 9));
  ASSERT_EQ(chmod(path("secret").c_str(), 0640), 0);
  ASSERT_TRUE(startHeld("output-created", {"secret"}));
  EXPECT_EQ(statusOf(path(theTemporary())).st_mode & 07777, 0600u);
  EXPECT_EQ(finishHeld().status, 0);
  EXPECT_EQ(statusOf(path("secret.hz")).st_mode & 07777, 0640u);
}

// --rm removes the input only once the output and its folder are on the disk:
// the output is synced before it takes its name, the folder after, and only
// then is the input unlinked.
TEST_F(HuffzFilesTest, TheInputGoesOnlyOnceItsOutputIsDurable) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, allowed to trace";
  write("t", letterText(20000, 7));
  // A leak checker cannot work under a tracer, in a build that has one.
  const RunResult r = shell(
      "ASAN_OPTIONS=detect_leaks=0 strace -f -o trace -e trace=fsync,fdatasync,rename,renameat,"
      "renameat2,link,linkat,unlink,unlinkat " +
      programCommand("huffz") + " --rm t");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(exists("t"));
  const std::string trace = read("trace");
  const std::size_t named = trace.find("\"t.hz\"");
  const std::size_t removed = trace.find("unlinkat(");
  ASSERT_NE(removed, std::string::npos) << trace;
  EXPECT_NE(trace.find("\"t\", 0)", removed), std::string::npos) << trace;
  ASSERT_NE(named, std::string::npos) << trace;
  ASSERT_NE(removed, std::string::npos) << trace;
  EXPECT_NE(trace.rfind("fsync(", named), std::string::npos) << "the file is not synced before its rename:\n" << trace;
  const std::size_t folderSynced = trace.find("fsync(", named);
  EXPECT_LT(folderSynced, removed) << "the folder is not synced before the input goes:\n" << trace;
}

// A run that is refused reads nothing of its input: what a pipe holds is left
// for whoever reads it next, and a FIFO's writer still waits for a reader.  A
// named input that is not a regular file is refused unless -c, -f or -t.
TEST_F(HuffzFilesTest, RefusedRunsReadNothingOfTheirInput) {
  write("out.hz", "earlier");
  write("back", "earlier");
  write("data", letterText(5000, 8));
  ASSERT_EQ(huffz({"-k", "data"}).status, 0);
  for (const auto& [what, command, expected] : {
           std::tuple<const char*, std::string, std::string>{
               "compress", "cat data | { " + programCommand("huffz") + " -o out.hz; cat > rest; }", read("data")},
           {"expand", "cat data.hz | { " + programCommand("huffz") + " -d -o back; cat > rest; }", read("data.hz")},
       }) {
    SCOPED_TRACE(what);
    const RunResult r = shell(command);
    EXPECT_NE(r.err.find("already exists; not overwritten"), std::string::npos) << r.err;
    EXPECT_SAME_BYTES(read("rest"), expected);
    EXPECT_SAME_BYTES(read("out.hz"), "earlier");
    EXPECT_SAME_BYTES(read("back"), "earlier");
  }

  // Ignored as gzip ignores them: a warning.
  const std::string refused = ": warning: not a regular file, ignored; use -c or -f to read it all the same\n";
  RunResult r = huffz({"/dev/zero"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "huffz: /dev/zero" + refused);
  r = huffz({"-o", "zero.hz", "/dev/zero"});
  EXPECT_EQ(r.err, "huffz: /dev/zero" + refused);
  EXPECT_FALSE(exists("zero.hz"));
  r = huffz({"-c", "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.err;

  // Writers that wait for a reader, and runs that would wait for a writer,
  // give up after a while.
  const std::string timed = "timeout 20 " + programCommand("huffz");
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  r = shell("(timeout 20 cp data fifo && echo written > writer) & " + timed + " fifo; sleep 0.2");
  EXPECT_EQ(r.err, "huffz: fifo" + refused);
  EXPECT_FALSE(exists("writer")) << "the FIFO was opened, and its writer went on";
  r = shell(timed + " -f fifo");  // the writer above is still waiting
  EXPECT_EQ(r.status, 0) << r.err;
  // The writer notes its end once huffz has read all of it, which may be a
  // moment after huffz is done.
  for (int wait = 0; wait < 200 && read("writer").empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_SAME_BYTES(read("writer"), "written\n");
  EXPECT_EQ(huffz({"-dc", "fifo.hz"}).out, read("data"));

  ASSERT_EQ(mkfifo(path("pipe.hz").c_str(), 0600), 0);
  r = shell(timed + " -d pipe.hz");
  EXPECT_EQ(r.err, "huffz: pipe.hz" + refused);
  for (const std::string& args : {std::string("-t pipe.hz"), std::string("-d -f pipe.hz"), std::string("-dc pipe.hz > out")}) {
    SCOPED_TRACE(args);
    r = shell("timeout 20 cp data.hz pipe.hz & " + timed + " " + args + "; status=$?; wait; exit $status");
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_SAME_BYTES(read("pipe"), read("data"));
  EXPECT_SAME_BYTES(read("out"), read("data"));
}

}  // namespace
