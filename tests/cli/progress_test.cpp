// The progress line: shown on a terminal for inputs above 64 MiB, erased at
// the end, never on standard output and never when standard error is a file.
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
  EXPECT_NE(terminal.find("huff: "), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("MB/s"), std::string::npos) << terminal;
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
