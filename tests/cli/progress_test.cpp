// The progress line: shown on a terminal for inputs above 64 MiB, erased at
// the end, never on standard output and never when standard error is a file.
// It names the input and says how much of how much is done; the rate and
// the time left follow once the run has lasted a moment, which a test
// cannot count on.
#include <regex>

#include "cli/cli_fixture.h"
#include "support/same_bytes.h"

using ProgressTest = CliTest;

TEST_F(ProgressTest, ShownOnATerminalOnlyAndErased) {
  // 65 MiB of zeros: with a tree generated from them each byte costs one bit.
  ASSERT_EQ(std::system(("truncate -s 65M " + shellQuote(path("zeros"))).c_str()), 0);
  const RunResult generate = huff({"zeros", "z.huf", "z.tree", "g"});
  ASSERT_EQ(generate.status, 0) << generate.err;
  EXPECT_EQ(generate.err, "") << "standard error is a file here: no progress line";

  // Under script(1) standard error is a terminal; standard output goes to a file.
  const std::string huff = shellQuote(std::string(HUFF_BINARY_DIR) + "/huff");
  const std::string inner = "cd " + shellQuote(dir_) + " && " + huff + " zeros again.huf z.tree >out.txt";
  const std::string command = "script -qec " + shellQuote(inner) + " /dev/null >" + shellQuote(path("tty.txt"));
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string terminal = read("tty.txt");
  EXPECT_NE(terminal.find("\rhuff: zeros: "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find(" MiB of 65.0 MiB ("), std::string::npos) << terminal;
  EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\033[K") << "the line is erased at the end";
  EXPECT_SAME_BYTES(read("out.txt"), fixedLines());
  EXPECT_SAME_BYTES(read("again.huf"), read("z.huf"));
}

TEST_F(ProgressTest, NotShownForSmallInputsOnATerminal) {
  write("t", "a small text");
  const std::string huff = shellQuote(std::string(HUFF_BINARY_DIR) + "/huff");
  const std::string inner = "cd " + shellQuote(dir_) + " && " + huff + " t p >out.txt";
  const std::string command = "script -qec " + shellQuote(inner) + " /dev/null >" + shellQuote(path("tty.txt"));
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_SAME_BYTES(read("tty.txt"), "");
}

// huffz's line names its input, standard input too, and the total where it
// is known: of a regular file, also as standard input; of a pipe, none, and
// the line waits for 64 MiB of it.  Expanding counts the packed bytes.  -q
// and --no-progress leave it out.
TEST_F(ProgressTest, HuffzNamesTheInputAndItsTotalWhereKnown) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  ASSERT_EQ(std::system(("truncate -s 65M " + shellQuote(path("zeros"))).c_str()), 0);
  write("noise", randomBytes(std::size_t{65} << 20, 1));
  const std::string huffz = programCommand("huffz");
  ASSERT_EQ(shell(huffz + " noise").status, 0);
  const struct {
    std::string command;
    std::string shown;  // empty: no line at all
  } cases[] = {
      {huffz + " -c zeros >out.hz", "\rhuffz: zeros: "},
      {huffz + " -c <zeros >out.hz", "\rhuffz: (stdin): "},
      {huffz + " -dc noise.hz >back", "\rhuffz: noise.hz: "},
      {"cat zeros | " + huffz + " -c >piped.hz", "\rhuffz: (stdin): "},
      {huffz + " -qc zeros >out.hz", ""},
      {huffz + " --no-progress -c zeros >out.hz", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string inner = "cd " + shellQuote(dir_) + " && " + c.command;
    ASSERT_EQ(std::system(("script -qec " + shellQuote(inner) + " /dev/null >" + shellQuote(path("tty.txt"))).c_str()),
              0);
    const std::string terminal = read("tty.txt");
    if (c.shown.empty()) {
      EXPECT_SAME_BYTES(terminal, "");
      continue;
    }
    const std::size_t line = terminal.find(c.shown);
    ASSERT_NE(line, std::string::npos) << terminal;
    const std::string drawn = terminal.substr(line, terminal.find('\r', line + 1) - line);
    const bool piped = c.command.rfind("cat ", 0) == 0;
    const std::string done = "[0-9]+\\.[0-9] MiB";
    const std::regex expected(piped ? done + "(, .*)?\033\\[K" : done + " of " + done + " \\([0-9]+%\\).*");
    EXPECT_TRUE(std::regex_match(drawn.substr(c.shown.size()), expected)) << drawn;
    EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\033[K") << "the line is erased at the end";
  }
  EXPECT_SAME_BYTES(read("back"), read("noise"));
}
