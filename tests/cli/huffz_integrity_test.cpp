// huffz against inputs that change under it and files that lie: the header
// must describe the bytes actually packed, a damaged or hostile .hz file must
// be refused with what is wrong with it, and nothing it announces may make
// huffz take memory that its bytes do not back.  Races are forced with the
// test points of huffz_hooked, which hold a run where the test says.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/cli_fixture.h"
#include "support/english_text.h"

namespace {

using Names = std::vector<std::string>;

class HuffzIntegrityTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    holds_ = std::make_unique<testsupport::ScratchFolder>("huffz-hold");
    ASSERT_TRUE(holds_->made());
  }

  static std::string english(std::size_t size, std::uint64_t seed) {
    const std::vector<std::uint8_t> bytes = testtext::englishLikeText(size, seed);
    return std::string(bytes.begin(), bytes.end());
  }

  // Starts huffz_hooked in the background, to stop at the test point; true
  // once it stands there.
  bool startHeld(const std::string& point, const Names& args) {
    hold_ = holds_->path(point);
    for (const char* left : {".reached", ".go", ".out", ".err", ".status"}) std::remove((hold_ + left).c_str());
    std::string where = point;
    where += ':';
    where += hold_;
    // Appended piece by piece: a literal put before a string trips a false
    // warning of GCC 12 (-Wrestrict).
    std::string command = "(cd ";
    const auto add = [&command](const char* literal, const std::string& word) {
      command += literal;
      command += shellQuote(word);
    };
    add("", dir_);
    add(" && HUFFZ_TEST_POINT=", where);
    add(" ", std::string(HUFF_BINARY_DIR) + "/huffz_hooked");
    for (const std::string& arg : args) add(" ", arg);
    add(" >", hold_ + ".out");
    add(" 2>", hold_ + ".err");
    add(" </dev/null; echo $? >", hold_ + ".status");
    command += ") &";
    const std::string line = "sh -c " + shellQuote(command);
    if (std::system(line.c_str()) != 0) return false;
    return waitFor(hold_ + ".reached");
  }

  // Lets the held run go on and waits for its end.
  RunResult finishHeld() {
    std::FILE* go = std::fopen((hold_ + ".go").c_str(), "w");
    if (go != nullptr) std::fclose(go);
    RunResult result;
    if (!waitFor(hold_ + ".status")) return result;
    // The status file is complete once it ends with its line break.
    for (int tries = 0; tries < 1000 && testsupport::readText(hold_ + ".status").find('\n') == std::string::npos; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.status = std::stoi(testsupport::readText(hold_ + ".status"));
    result.out = testsupport::readText(hold_ + ".out");
    result.err = testsupport::readText(hold_ + ".err");
    return result;
  }

  // Two bytes of name swapped in place: the same length and the same byte
  // counts, so only the checksum can tell.
  void swapTwoBytes(const std::string& name, std::size_t at) {
    std::string bytes = read(name);
    ASSERT_LT(at + 1, bytes.size());
    ASSERT_NE(bytes[at], bytes[at + 1]);
    std::swap(bytes[at], bytes[at + 1]);
    const int fd = open(path(name).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data() + at, 2, static_cast<off_t>(at)), 2);
    close(fd);
  }

 private:
  static bool waitFor(const std::string& name) {
    for (int tries = 0; tries < 6000; ++tries) {
      if (access(name.c_str(), F_OK) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  std::unique_ptr<testsupport::ScratchFolder> holds_;
  std::string hold_;
};

// The file is changed in place between the counting and the coding, as a
// program still writing it would: the run refuses, leaves no output and keeps
// the input even under --rm, whichever kind of file it was making.
TEST_F(HuffzIntegrityTest, AnInputChangedBetweenThePassesIsRefusedAndKept) {
  const std::string text = english(400000, 1);
  std::size_t at = 1000;
  while (text[at] == text[at + 1]) ++at;
  const std::string changedMessage = "huffz: text: the file changed while it was being packed\n";
  for (const Names& kind : {Names{}, Names{"--one-tree"}, Names{"--builtin"}}) {
    const std::string what = kind.empty() ? "frames" : kind[0];
    SCOPED_TRACE(what);
    write("text", text);
    Names args = kind;
    args.insert(args.end(), {"--rm", "text"});
    ASSERT_TRUE(startHeld("between-passes", args));
    swapTwoBytes("text", at);
    const RunResult r = finishHeld();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, changedMessage);
    EXPECT_EQ(listing(), Names{"text"});  // no output, no temporary, the input kept
    std::remove(path("text").c_str());

    // To standard output the bytes are gone already: the status says they are not to be trusted.
    write("text", text);
    args = kind;
    args.insert(args.end(), {"-c", "text"});
    ASSERT_TRUE(startHeld("between-passes", args));
    swapTwoBytes("text", at);
    const RunResult piped = finishHeld();
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, changedMessage);
    EXPECT_EQ(listing(), Names{"text"});
    std::remove(path("text").c_str());
  }
}

}  // namespace
