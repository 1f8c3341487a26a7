// huff when the world goes wrong: a filesystem that fills up in the middle of
// a write, folders, pipes and links where files are expected, awkward names,
// and the process killed in the middle of a run.  Whatever happens, an earlier
// file under an output's name is either replaced by a complete new one or left
// exactly as it was, and no temporary (".huff-XXXXXX") outlives a run that
// could clean up after itself.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/same_bytes.h"

extern char** environ;

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class FaultsTest : public CliTest {
 protected:
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    CliTest::TearDown();
  }

  // A tmpfs of the given size in the scratch folder; false when this machine
  // does not let us mount one.
  bool mountSmall(const std::string& name, const std::string& options) {
    const std::string where = path(name);
    if (mkdir(where.c_str(), 0777) != 0) return false;
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounts_.push_back(where);
    return true;
  }

  void fillUp(const std::string& name) const {
    std::ofstream file(path(name), std::ios::binary);
    const std::string block(4096, 'f');
    while (file.write(block.data(), static_cast<std::streamsize>(block.size()))) file.flush();
  }

  // Hidden temporaries (".huff-" and six characters) in the folder folder (""
  // the scratch folder); name is the output they would become.
  std::vector<std::string> temporariesOf([[maybe_unused]] const std::string& name,
                                         const std::string& folder = "") const {
    std::vector<std::string> found;
    DIR* listing = opendir(folder.empty() ? dir_.c_str() : path(folder).c_str());
    if (listing == nullptr) return found;
    while (dirent* entry = readdir(listing)) {
      const std::string entryName = entry->d_name;
      if (startsWith(entryName, ".huff-") && entryName.size() == 12) found.push_back(entryName);
    }
    closedir(listing);
    return found;
  }

  off_t sizeOf(const std::string& name) const {
    struct stat info {};
    return stat(path(name).c_str(), &info) == 0 ? info.st_size : -1;
  }

  std::vector<std::string> mounts_;
};

}  // namespace

TEST_F(FaultsTest, FilesystemFillingUpMidWriteKeepsTheEarlierFile) {
  if (!mountSmall("small", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string text = randomBytes(300000, 1);
  write("t", text);
  ASSERT_EQ(huff({"t", "t.huf"}).status, 0);

  write("small/p", "earlier packed");
  const RunResult compress = huff({"t", "small/p"});
  EXPECT_EQ(compress.status, 10);
  EXPECT_EQ(compress.err, "packed write fail small/p: No space left on device\n");
  EXPECT_SAME_BYTES(read("small/p"), "earlier packed");
  EXPECT_EQ(temporariesOf("p", "small"), std::vector<std::string>{});

  write("small/back", "earlier text");
  const RunResult expand = huff({"small/back", "t.huf", "", "x"});
  EXPECT_EQ(expand.status, 10);
  EXPECT_EQ(expand.err, "text write fail small/back: No space left on device\n");
  EXPECT_SAME_BYTES(read("small/back"), "earlier text");
  EXPECT_EQ(temporariesOf("back", "small"), std::vector<std::string>{});
}

// huffz -d onto a file system that fills up: in the first member (its room
// cannot be reserved) or in the second of a file of two; the run fails with
// the system's words and leaves neither the output nor a temporary.
TEST_F(FaultsTest, HuffzExpandingOntoAFullFilesystemLeavesNothing) {
  if (!mountSmall("small", "size=256k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  write("big", letterText(600000, 4));
  write("little", letterText(150000, 5));
  ASSERT_EQ(huffz({"-k", "big"}).status, 0);
  const RunResult both = huffz({"-c", "little", "big"});
  ASSERT_EQ(both.status, 0) << both.err;
  write("both.hz", both.out);
  for (const std::string packed : {"big.hz", "both.hz"}) {
    const RunResult r = huffz({"-d", "-o", "small/out", packed});
    EXPECT_EQ(r.status, 1) << packed;
    EXPECT_EQ(r.err, "huffz: small/out: write failed: No space left on device\n") << packed;
    EXPECT_FALSE(exists("small/out")) << packed;
    EXPECT_EQ(temporariesOf("out", "small"), std::vector<std::string>{}) << packed;
    DIR* folder = opendir(path("small").c_str());
    ASSERT_NE(folder, nullptr);
    int names = 0;
    while (const dirent* entry = readdir(folder)) names += entry->d_name[0] != '.';
    closedir(folder);
    EXPECT_EQ(names, 0) << packed;
  }
}

TEST_F(FaultsTest, TreeSaveOnAFullFilesystemKeepsTheEarlierTree) {
  if (!mountSmall("small", "size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  write("sample", "a sample text for an earlier tree");
  ASSERT_EQ(huff({"sample", "sample.huf", "small/tree", "g"}).status, 0);
  const std::string earlierTree = read("small/tree");
  ASSERT_EQ(earlierTree.size(), 2566u);
  fillUp("small/filler");

  // A new tree cannot be saved; compression goes on with the tree file that is
  // there, the earlier one, which is still whole.
  const std::string text = "an other text, with other counts: zzzz";
  write("t", text);
  const RunResult r = huff({"t", "p", "small/tree", "g"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fixedLines(">g<\n") + "mySaved tree FAILED\n");
  EXPECT_EQ(r.err, "can't write file: No space left on device\n");
  EXPECT_SAME_BYTES(read("small/tree"), earlierTree);
  EXPECT_EQ(temporariesOf("tree", "small"), std::vector<std::string>{});
  ASSERT_EQ(huff({"back", "p", "small/tree", "x"}).status, 0);
  EXPECT_SAME_BYTES(read("back"), text);
}

TEST_F(FaultsTest, ReadOnlyOrMissingOutputFolders) {
  write("t", "text");
  ASSERT_EQ(huff({"t", "t.huf"}).status, 0);
  std::vector<std::string> folders = {"missing/", "t/"};
  const bool readOnly = mountSmall("ro", "size=64k,mode=0777") && mount("tmpfs", path("ro").c_str(), "tmpfs",
                                                                           MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  if (readOnly) folders.push_back("ro/");
  for (const std::string& folder : folders) {
    const std::string reason = folder == "missing/" ? "No such file or directory"
                               : folder == "t/"     ? "Not a directory"
                                                    : "Read-only file system";
    const RunResult compress = huff({"t", folder + "p"});
    EXPECT_EQ(compress.status, 10);
    EXPECT_EQ(compress.err, "compress open fail: " + reason + "\n");
    const RunResult expand = huff({folder + "back", "t.huf", "", "x"});
    EXPECT_EQ(expand.status, 10);
    EXPECT_EQ(expand.err, "text create fail " + folder + "back: " + reason + "\n");
    const RunResult generate = huff({"t", "p", folder + "tree", "g"});
    EXPECT_EQ(generate.status, 10);
    EXPECT_EQ(generate.out, fixedLines(">g<\n") + "mySaved tree FAILED\n");
    // The save fails, and so does the read of a tree file that is not there.
    const std::string readReason = folder == "t/" ? reason : "No such file or directory";
    EXPECT_EQ(generate.err, "can't open file: " + reason + "\nRead tree FAILED: " + readReason + "\n");
  }
  EXPECT_FALSE(exists("p"));
  if (readOnly) {
    EXPECT_EQ(temporariesOf("p", "ro"), std::vector<std::string>{});
  }
}

TEST_F(FaultsTest, FoldersWhereFilesAreExpected) {
  write("t", "text");
  ASSERT_EQ(huff({"t", "t.huf"}).status, 0);
  ASSERT_EQ(mkdir(path("folder").c_str(), 0777), 0);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"folder", "p"}, "text read fail folder: Is a directory\n"},
      {{"t", "folder"}, "compress open fail: Is a directory\n"},
      {{"back", "folder", "", "x"}, "bit open fail: Is a directory\n"},
      {{"folder", "t.huf", "", "x"}, "text create fail folder: Is a directory\n"},
      {{"t", "p", "folder"}, "Read tree FAILED: Is a directory\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = huff(c.args);
    EXPECT_EQ(r.status, 10) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"folder", "t", "t.huf"}));
}

TEST_F(FaultsTest, PipesAreReadAndWrittenDirectly) {
  const std::string text = letterText(200000, 2);
  write("t", text);
  ASSERT_EQ(huff({"t", "t.huf"}).status, 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0666), 0);

  // A pipe as the input of either direction, fed by a writer in the background.
  RunResult r = run("huff", {"fifo", "p"}, "(cat t > fifo &);");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(read("p"), read("t.huf"));
  r = run("huff", {"back", "fifo", "", "x"}, "(cat t.huf > fifo &);");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(read("back"), text);

  // A pipe as the output: written under its own name, no temporary.
  r = run("huff", {"t", "fifo"}, "(cat fifo > from-fifo &);");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(temporariesOf("fifo"), std::vector<std::string>{});
  for (int tries = 0; tries < 100 && read("from-fifo") != read("t.huf"); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_SAME_BYTES(read("from-fifo"), read("t.huf"));

  // Generate mode reads its text twice, which a pipe cannot give: refused
  // after the first opening, before any tree file is written.
  r = run("huff", {"fifo", "g.huf", "g.tree", "g"}, "(cat t > fifo &);");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "generate read fail fifo: the text is read twice, so it must be a regular file\n");
  EXPECT_FALSE(exists("g.tree"));
  EXPECT_FALSE(exists("g.huf"));
}

TEST_F(FaultsTest, SymbolicLinks) {
  write("t", "linked text");
  ASSERT_EQ(symlink("t", path("text-link").c_str()), 0);
  ASSERT_EQ(huff({"text-link", "p"}).status, 0);
  ASSERT_EQ(huff({"t", "direct.huf"}).status, 0);
  EXPECT_SAME_BYTES(read("p"), read("direct.huf"));

  // An output through a link replaces the file it points to; the link stays.
  write("target", "earlier");
  ASSERT_EQ(symlink("target", path("out-link").c_str()), 0);
  RunResult r = huff({"t", "out-link"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat info {};
  ASSERT_EQ(lstat(path("out-link").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_SAME_BYTES(read("target"), read("direct.huf"));
  EXPECT_EQ(temporariesOf("target"), std::vector<std::string>{});
  EXPECT_EQ(temporariesOf("out-link"), std::vector<std::string>{});

  // A dangling link: its target is created.
  ASSERT_EQ(symlink("made-through-link", path("dangling").c_str()), 0);
  r = huff({"back", "p", "", "x"});
  ASSERT_EQ(r.status, 0);
  r = huff({"dangling", "p", "", "x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(read("made-through-link"), "linked text");

  // A loop of links cannot be opened at all.
  ASSERT_EQ(symlink("loop-b", path("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", path("loop-b").c_str()), 0);
  r = huff({"loop-a", "p2"});
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "text open fail loop-a: Too many levels of symbolic links\n");
  r = huff({"t", "loop-a"});
  EXPECT_EQ(r.status, 10);
  EXPECT_EQ(r.err, "compress open fail: Too many levels of symbolic links\n");
  EXPECT_FALSE(exists("p2"));
}

TEST_F(FaultsTest, AwkwardNamesAreOrdinaryNames) {
  for (const std::string name : {"with space", "line\nbreak", "-x", "--help", "tab\there", "\xC3\xA9t\xC3\xA9"}) {
    write(name, "text called " + name);
    RunResult r = huff({name, name + ".huf"});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    r = huff({name + ".back", name + ".huf", "", "x"});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_SAME_BYTES(read(name + ".back"), "text called " + name);
    r = huff({name + ".missing", "p"});
    // A name like an option's gets a line that says what huff took it for.
    const std::string note = name[0] == '-' ? "huff takes no options: every argument is a file name (see man huff)\n" : "";
    EXPECT_EQ(r.err, "text open fail " + name + ".missing: No such file or directory\n" + note);
  }
}

TEST_F(FaultsTest, FileSizeLimitLeavesNoPartialOutput) {
  write("t", letterText(2000000, 3));
  write("p", "earlier packed");
  const RunResult r = run("huff", {"t", "p"}, "ulimit -f 100;");
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
  EXPECT_SAME_BYTES(read("p"), "earlier packed");
  EXPECT_EQ(temporariesOf("p"), std::vector<std::string>{});
}

// Killing a run: the kill lands once the output's temporary has data in it,
// or, for generation, while the text is still being counted.
namespace {

struct KillCase {
  const char* what;
  std::vector<std::string> args;
  std::string output;  // the final name whose temporary shows the run is under way
  int signal;
};

std::string describe(const KillCase& c) { return std::string(c.what) + (c.signal == SIGKILL ? " SIGKILL" : " SIGTERM"); }

}  // namespace

class KillTest : public FaultsTest {
 protected:
  pid_t start(const std::vector<std::string>& args) {
    const std::string program = std::string(HUFF_BINARY_DIR) + "/huff";
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, path(".killed-stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // The child works in the scratch folder, as a user would run it there.
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Waits until a temporary of output holds data (true), or the run has ended.
  bool waitForWriting(pid_t pid, const std::string& output) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& name : temporariesOf(output)) {
        if (sizeOf(name) > 0) return true;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        finished_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

  bool finished_ = false;
};

TEST_F(KillTest, EarlierFilesSurviveAKilledRun) {
  // Some tens of megabytes, so that every run lasts long enough to be caught.
  const std::string block = letterText(1 << 20, 4);
  {
    std::ofstream big(path("big"), std::ios::binary);
    for (int k = 0; k < 40; ++k) big << block;
  }
  ASSERT_EQ(huff({"big", "big.huf"}).status, 0);
  write("sample", "a small sample for the earlier tree file");
  ASSERT_EQ(huff({"sample", "sample.huf", "tree", "g"}).status, 0);
  const std::string earlierTree = read("tree");

  const std::vector<KillCase> cases = {
      {"compression", {"big", "p"}, "p", SIGTERM},
      {"compression", {"big", "p"}, "p", SIGKILL},
      {"expansion", {"back", "big.huf", "", "x"}, "back", SIGTERM},
      {"expansion", {"back", "big.huf", "", "x"}, "back", SIGKILL},
      {"generation", {"big", "p", "tree", "g"}, "", SIGTERM},
      {"generation", {"big", "p", "tree", "g"}, "", SIGKILL},
      {"compression after generation", {"big", "p", "tree", "g"}, "p", SIGTERM},
      {"compression after generation", {"big", "p", "tree", "g"}, "p", SIGKILL},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(describe(c));
    write("p", "earlier packed");
    write("back", "earlier text");
    write("tree", earlierTree);
    finished_ = false;
    const pid_t pid = start(c.args);
    ASSERT_GT(pid, 0);
    if (c.output.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      EXPECT_TRUE(waitForWriting(pid, c.output)) << "the run ended before it could be killed";
    }
    if (finished_) continue;
    ASSERT_EQ(kill(pid, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;

    EXPECT_SAME_BYTES(read("p"), "earlier packed");
    EXPECT_SAME_BYTES(read("back"), "earlier text");
    // A new tree file is committed only together with the packed file made with it.
    EXPECT_SAME_BYTES(read("tree"), earlierTree);
    // SIGKILL leaves what it leaves: at most the packed file's temporary and the tree's.
    const std::vector<std::string> left = temporariesOf("");
    if (c.signal == SIGTERM) {
      EXPECT_EQ(left, std::vector<std::string>{});
    }
    EXPECT_LE(left.size(), 2u);
    for (const std::string& name : left) std::remove(path(name).c_str());
  }
}
