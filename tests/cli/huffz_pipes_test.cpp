// huffz in pipelines and at any offset: a pipe packed as it comes (its
// output before its end, no temporary file, its size within 0.1% of the
// file's), the seek table that --index and the default write, --range, and
// -f passing on what is not .hz, each as a user types it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

using Names = std::vector<std::string>;
const std::string TRY_HELP = "Try 'huffz --help' for more information.\n";
constexpr std::size_t WINDOW = std::size_t{1} << 20;  // the text of a pipe's member

class HuffzPipesTest : public CliTest {
 protected:
  // Text whose statistics change every few hundred KB, as most files' do.
  static std::string variedText(std::size_t size) {
    std::string text;
    for (unsigned seed = 1; text.size() < size; ++seed) {
      text += english(250000 + 40000 * (seed % 3), seed);
      text += letterText(30000, seed);
    }
    text.resize(size);
    return text;
  }

  bool hasTable(const std::string& file) const { return file.size() >= 4 && file.substr(file.size() - 4) == "\x89HZS"; }
};

// huffz -c from a pipe that the test writes and closes, its output collected
// on a thread of its own as it comes.
class PipedHuffz {
 public:
  explicit PipedHuffz(const Names& args) {
    int in[2];
    int out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      std::vector<std::string> words{std::string(HUFF_BINARY_DIR) + "/huffz"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] {
      char block[65536];
      for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) {
        const std::lock_guard<std::mutex> hold(lock_);
        output_.append(block, static_cast<std::size_t>(got));
        came_.notify_all();
      }
      close(fd);
    });
  }
  ~PipedHuffz() {
    closeInput();
    if (reader_.joinable()) reader_.join();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool write(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = ::write(input_, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    return true;
  }
  // What came out once it holds at least bytes, the input still open; what
  // came by then if it never does (a minute is only a guard against a hang).
  std::string waitFor(std::size_t bytes) {
    std::unique_lock<std::mutex> hold(lock_);
    came_.wait_for(hold, std::chrono::minutes(1), [&] { return output_.size() >= bytes; });
    return output_;
  }
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // The whole output and the status, once huffz has ended.
  std::pair<std::string, int> finish() {
    closeInput();
    reader_.join();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return {output_, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable came_;
  std::string output_;
};

// The order of events, not their timing: more than a window is written, the
// first window's member comes out whole while the input is still open, and
// only then is the input closed.
TEST_F(HuffzPipesTest, APipesOutputFollowsItsInput) {
  const std::string text = variedText(WINDOW + 4097);
  write("first", text.substr(0, WINDOW));
  const RunResult alone = huffz({"-c", "--no-index", "first"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  for (const char* threads : {"-T1", "-T3"}) {
    SCOPED_TRACE(threads);
    PipedHuffz piped({"-c", threads});
    ASSERT_TRUE(piped.write(text));
    const std::string before = piped.waitFor(alone.out.size());
    ASSERT_GE(before.size(), alone.out.size()) << "nothing of the first window came before the input ended";
    EXPECT_SAME_BYTES(before.substr(0, alone.out.size()), alone.out) << "the first member is the first window packed";
    const auto [whole, status] = piped.finish();
    EXPECT_EQ(status, 0);
    write("piped.hz", whole);
    EXPECT_SAME_BYTES(huffz({"-dc", "piped.hz"}).out, text);
  }
}

// A pipe needs no temporary file, and packs within 0.1% of the file's size,
// with the same bytes on every number of threads; -v says its sizes.
TEST_F(HuffzPipesTest, APipeIsPackedWithoutATemporaryFile) {
  const std::string text = variedText(3 * WINDOW + 555);
  write("text", text);
  const std::string file = huffz({"-c", "text"}).out;
  const std::string command = programCommand("huffz");
  const RunResult piped = shell("cat text | TMPDIR=/nonexistent " + command + " -v -T1 > piped.hz");
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::string packed = read("piped.hz");
  EXPECT_LT(static_cast<double>(packed.size()), 1.001 * static_cast<double>(file.size()));
  char saved[32];
  std::snprintf(saved, sizeof saved, "%.1f%%", 100.0 - 100.0 * static_cast<double>(packed.size()) / text.size());
  EXPECT_EQ(piped.err, "(stdin): " + std::to_string(text.size()) + " -> " + std::to_string(packed.size()) + " (" +
                           saved + " saved)\n");
  EXPECT_SAME_BYTES(shell("cat text | " + command + " -T3").out, packed);
  EXPECT_SAME_BYTES(huffz({"-dc", "piped.hz"}).out, text);
  // A member a window, listed as any members are.
  const std::vector<std::vector<std::string>> rows = wordRows(huffz({"-lv", "piped.hz"}).out);
  ASSERT_EQ(rows.size(), 1u + 4u + 1u);
  EXPECT_EQ(rows[4][1], "555");
}

// The seek table: by default where it costs under 0.01% and has more than
// one unit (a file of some size, whose frames bring models of their own),
// always with --index, never with --no-index; and where it may not go.
TEST_F(HuffzPipesTest, IndexWritesASeekTable) {
  write("varied", variedText(3 * WINDOW));
  write("uniform", english(3 * WINDOW, 8));
  write("tiny", "tiny");
  // Statistics that never change keep the first frame's model throughout: one unit.
  const std::vector<std::uint8_t> dna = testtext::uniformText(3 * WINDOW, "ACGT", 5);
  write("dna", std::string(dna.begin(), dna.end()));
  const struct {
    Names args;
    bool table;
  } cases[] = {
      {{"-c", "dna"}, false},          {{"-c", "--index", "dna"}, true},
      {{"-c", "varied"}, true},        {{"-c", "--no-index", "varied"}, false},
      {{"-c", "uniform"}, true},       {{"-c", "--index", "uniform"}, true},
      {{"-c", "tiny"}, false},         {{"-c", "--index", "tiny"}, true},
      {{"-c", "-1", "varied"}, true},  {{"-c", "--one-tree", "varied"}, false},
  };
  for (const auto& c : cases) {
    const RunResult r = huffz(c.args);
    EXPECT_EQ(r.status, 0) << c.args[1];
    EXPECT_EQ(hasTable(r.out), c.table) << c.args[1] << " " << c.args.back();
    write("out.hz", r.out);
    EXPECT_SAME_BYTES(huffz({"-dc", "out.hz"}).out, read(c.args.back())) << c.args[1];
  }
  // Asked for, a table makes every frame one that needs nothing before it,
  // which costs a model where a frame would have taken the one before.
  EXPECT_GE(huffz({"-c", "--index", "uniform"}).out.size(), huffz({"-c", "uniform"}).out.size());

  const std::vector<std::pair<Names, std::string>> refusals = {
      {{"-d", "--index", "x.hz"}, "--index and -d cannot be used together"},
      {{"-l", "--no-index", "x.hz"}, "--no-index and -l cannot be used together"},
      {{"--index", "--one-tree", "varied"}, "--index goes with frames, not with --one-tree"},
      {{"--index", "--builtin", "varied"}, "--index goes with frames, not with --builtin"},
      {{"--index=1", "varied"}, "--index takes no value"},
  };
  for (const auto& [args, message] : refusals) {
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_EQ(r.err, "huffz: " + message + "\n" + TRY_HELP);
  }
}

// --range gives the bytes asked for, from a file with a seek table or
// without, and says what it cannot give.
TEST_F(HuffzPipesTest, RangeExpandsOnlyTheBytesAskedFor) {
  const std::string text = variedText(3 * WINDOW + 1000);
  write("text", text);
  ASSERT_EQ(huffz({"--index", "-o", "tabled.hz", "text"}).status, 0);
  ASSERT_EQ(huffz({"--no-index", "-o", "plain.hz", "text"}).status, 0);
  ASSERT_EQ(shell("cat text | " + programCommand("huffz") + " > piped.hz").status, 0);
  const std::size_t size = text.size();
  const struct {
    std::string range;
    std::uint64_t start;
    std::uint64_t length;
  } ranges[] = {
      {"0:10", 0, 10},
      {"1048570:20", WINDOW - 6, 20},
      {"123456:300000", 123456, 300000},
      {std::to_string(size - 3) + ":100", size - 3, 3},
      {std::to_string(size) + ":5", size, 0},
      {"0:" + std::to_string(size), 0, size},
  };
  for (const char* file : {"tabled.hz", "plain.hz", "piped.hz"}) {
    for (const auto& r : ranges) {
      const RunResult got = huffz({"-dc", "--range=" + r.range, file});
      EXPECT_EQ(got.status, 0) << file << " " << r.range << ": " << got.err;
      EXPECT_SAME_BYTES(got.out, text.substr(r.start, r.length)) << file << " " << r.range;
    }
  }
  // Into a file, as huffzcat, and -v.
  RunResult r = huffz({"-d", "--range", "100:5", "-o", "part", "tabled.hz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(read("part"), text.substr(100, 5));
  r = run("huffzcat", {"-v", "--range=7:3", "tabled.hz"});
  EXPECT_SAME_BYTES(r.out, text.substr(7, 3));
  EXPECT_EQ(r.err, "tabled.hz: " + std::to_string(read("tabled.hz").size()) + " -> 3\n");

  const std::vector<std::tuple<Names, std::string, std::string>> refusals = {
      {{"-dc", "--range=" + std::to_string(size + 1) + ":1", "tabled.hz"},
       "",
       "huffz: tabled.hz: the range begins past the end of the text (" + std::to_string(size) + " bytes)\n"},
      {{"-dc", "--range=1:x", "tabled.hz"},
       "",
       "huffz: --range takes START:LENGTH, two numbers of bytes, not '1:x'\n" + TRY_HELP},
      {{"-dc", "--range=5", "tabled.hz"},
       "",
       "huffz: --range takes START:LENGTH, two numbers of bytes, not '5'\n" + TRY_HELP},
      {{"-d", "--range=0:1", "tabled.hz"},
       "",
       "huffz: --range writes to standard output (-c) or to -o NAME\n" + TRY_HELP},
      {{"-c", "--range=0:1", "text"},
       "",
       "huffz: --range goes with -d (huffz -dc --range=START:LENGTH FILE.hz)\n" + TRY_HELP},
      {{"-dc", "--range=0:1", "tabled.hz", "plain.hz"}, "", "huffz: --range takes a single input\n" + TRY_HELP},
      {{"-dc", "--range=0:1", "text"}, "", "huffz: text: not in .hz format\n"},
  };
  for (const auto& [args, out, err] : refusals) {
    r = huffz(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_EQ(r.out, out) << args[1];
    EXPECT_EQ(r.err, err) << args[1];
  }
  r = shell("cat tabled.hz | " + programCommand("huffz") + " -dc --range=0:1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "huffz: (stdin): --range reads a file at offsets, not a pipe\n");
}

// -dcf and huffzcat -f pass on what is not .hz, as zcat -f does; a .hz
// file is expanded, and a damaged one still refused.
TEST_F(HuffzPipesTest, ForcePassesOnWhatIsNotHz) {
  write("plain.log", "a line of a log\n");
  write("empty", "");
  write("text", "packed text\n");
  ASSERT_EQ(huffz({"text"}).status, 0);
  std::string damaged = read("text.hz");
  damaged[damaged.size() - 2] = static_cast<char>(damaged[damaged.size() - 2] ^ 0x20);
  write("damaged.hz", damaged);
  const std::string huffz = programCommand("huffz");
  const struct {
    std::string command;
    std::string out;
    int status;
    std::string err;
  } cases[] = {
      {huffz + " -dcf plain.log", "a line of a log\n", 0, ""},
      {programCommand("huffzcat") + " -f plain.log text.hz", "a line of a log\npacked text\n", 0, ""},
      {"cat plain.log | " + huffz + " -dcf", "a line of a log\n", 0, ""},
      {huffz + " -dcf empty", "", 0, ""},
      {huffz + " -dc plain.log", "", 1, "huffz: plain.log: not in .hz format\n"},
      {huffz + " -dcf damaged.hz", "", 1,
       "huffz: damaged.hz: damaged: it expands to another length than its header says\n"},
      {huffz + " -df -o out plain.log", "", 1, "huffz: plain.log: not in .hz format\n"},
  };
  for (const auto& c : cases) {
    const RunResult r = shell(c.command);
    EXPECT_EQ(r.status, c.status) << c.command;
    EXPECT_SAME_BYTES(r.out.substr(0, c.out.size()), c.out) << c.command;
    EXPECT_EQ(r.err, c.err) << c.command;
  }
  EXPECT_FALSE(exists("out"));
}

}  // namespace
