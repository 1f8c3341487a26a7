// huffdump as a user runs it: exact dumps, statuses and messages.
#include <fstream>
#include <sstream>

#include "cli/cli_fixture.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"

using HuffdumpTest = CliTest;

// Reads a file of the source tree whole, in binary mode so that the bytes compare exactly. One
// that cannot be opened gives an empty string, so it is the caller's comparison that fails.
static std::string sourceFile(const std::string& relative) {
  std::ifstream file(std::string(HUFF_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

// The last byte of a packed file says how many bits of the byte before it count, and bits are
// listed lowest first: 5 with trailer 3 gives 101, and 0x83 with trailer 8 gives 11000001. A
// trailer of 12 is more than a byte has, and both bytes before it are listed whole.
TEST_F(HuffdumpTest, BitsListsEveryValidBit) {
  struct Case {
    std::string packed;
    std::string out;
    int status;
    std::string err;
  };
  // A file too short to hold a bit ends the listing after its first line,
  // with the status alone.
  const std::vector<Case> cases = {
      {bytesOf({5, 3}), "READING FILE\nReading in: >101<\nclose 1\n", 0, ""},
      {bytesOf({0x83, 8}), "READING FILE\nReading in: >11000001<\nclose 1\n", 0, ""},
      {bytesOf({0xFF, 0x01, 12}), "READING FILE\nReading in: >1111111110000000<\nclose 1\n", 0, ""},
      {bytesOf({8}), "READING FILE\n", 10, ""},
      {"", "READING FILE\n", 10, ""},
  };
  for (const Case& c : cases) {
    write("p", c.packed);
    const RunResult r = run("huffdump", {"bits", "p"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // The first line is printed even when the file cannot be opened, and the failure shows in the
  // status alone.
  const RunResult missing = run("huffdump", {"bits", "missing"});
  EXPECT_EQ(missing.status, 10);
  EXPECT_EQ(missing.out, "READING FILE\n");
  EXPECT_EQ(missing.err, "");
  // Its first line lost is still a lost output.
  const RunResult full = shell(programCommand("huffdump") + " bits missing >/dev/full");
  // A missing file gives status 10 by itself, so only the message shows that the failed write was
  // noticed.
  EXPECT_EQ(full.status, 10);
  EXPECT_EQ(full.err, "dump write fail standard output: No space left on device\n");
}

// A dump whose output is lost is a failure, for every subcommand: on a full
// disk the replacement of the built-in tree (docs/builtin-tree.md) would
// otherwise leave an empty data file behind with status 0.  The reason is the
// failed write's, also where that write came long before the end: the codes
// of the tree fitted to "the quick brown fox jump" fill stdio's blocks of
// 4096 bytes so that nothing is left to write at the exit.
TEST_F(HuffdumpTest, LostOutputIsAFailure) {
  write("t", "some text for the counts");
  write("p", bytesOf({5, 3}));
  write("fox", "the quick brown fox jump");
  // These runs write the tree files that the commands below read, so a failure here ends the test.
  ASSERT_EQ(huff({"t", "g.huf", "g.tree", "g"}).status, 0);
  ASSERT_EQ(huff({"fox", "fox.huf", "fox.tree", "g"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"builtin"}, {"tree", "g.tree"}, {"freq", "t"}, {"bits", "p"}, {"codes"}, {"codes", "g.tree"},
      {"codes", "fox.tree"}, {"--help"}, {"--version"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    // The plain run proves that the command succeeds and prints something; without output,
    // /dev/full would have no write to refuse.
    const RunResult ok = run("huffdump", args);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.out, "");
    std::string command = shellQuote(std::string(HUFF_BINARY_DIR) + "/huffdump");
    for (const std::string& arg : args) {
      command += ' ';
      command += shellQuote(arg);
    }
    // The redirection is added after the quoting, so the shell acts on it while the arguments stay
    // literal.
    command += " >/dev/full";
    const RunResult full = shell(command);
    EXPECT_EQ(full.status, 10);
    EXPECT_EQ(full.err, "dump write fail standard output: No space left on device\n");
  }
}

TEST_F(HuffdumpTest, HelpAndVersionAsHuffDoes) {
  const RunResult help = run("huffdump", {"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can only match at the start, so this checks a prefix and
  // leaves the rest of the help free to change.
  EXPECT_EQ(help.out.rfind("usage: huffdump", 0), 0u);
  EXPECT_EQ(help.err, "");
  const RunResult version = run("huffdump", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("huffdump ") + HUFF_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(HuffdumpTest, FreqCountsEveryByteValue) {
  write("t", "aab\xE9");
  const RunResult r = run("huffdump", {"freq", "t"});
  EXPECT_EQ(r.status, 0);
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    // Byte 97 is 'a', twice in the text; 98 and 0xE9 occur once. The other 253 values must still
    // get a line, with count 0, and 0xE9 must be counted at 233, not as a negative char.
    const int count = b == 97 ? 2 : (b == 98 || b == 0xE9) ? 1 : 0;
    expected += "myfrqtable[" + std::to_string(b) + "] = " + std::to_string(count) + " ; \n";
  }
  EXPECT_SAME_BYTES(r.out, expected);

  const RunResult missing = run("huffdump", {"freq", "missing"});
  EXPECT_EQ(missing.status, 10);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "freq open fail missing: No such file or directory\n");
}

// Compares the dump with the checked-in data file byte for byte, so a change to the tree or to the
// dump's format must be made on both sides.
TEST_F(HuffdumpTest, BuiltinIsTheFileThatHoldsTheBuiltinTree) {
  const RunResult r = run("huffdump", {"builtin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_SAME_BYTES(r.out, sourceFile("codec/mytree_data.inc"))
      << "codec/mytree_data.inc and `huffdump builtin` differ";
}

TEST_F(HuffdumpTest, TreeDumpGivesBackTheTreeFile) {
  write("t", "some text to fit a tree to, with \xE9 and \x80 in it");
  ASSERT_EQ(huff({"t", "p", "t.tree", "g"}).status, 0);
  const RunResult r = run("huffdump", {"tree", "t.tree"});
  ASSERT_EQ(r.status, 0);
  const std::string begin = "/* BEGIN internal tree Code - auto-generated */\n\narrayTree mytree_data = { ";
  const std::string end = "/* END   internal tree Code - auto-generated */\n\n";
  // This check also protects the next one: begin is longer than end, so output that starts with it
  // is long enough for the substr.
  ASSERT_EQ(r.out.rfind(begin, 0), 0u);
  ASSERT_EQ(r.out.substr(r.out.size() - end.size()), end);

  // Read the numbers back in the initializer's order and compare with the file.
  const std::string file = read("t.tree");
  // Joins two bytes, low one first, into a signed 16-bit number. The unsigned casts keep a byte of
  // 0x80 or more from spreading its sign; the last cast turns FF FF into -1.
  auto field16 = [&file](std::size_t offset) {
    return static_cast<int>(static_cast<std::int16_t>(static_cast<unsigned char>(file[offset]) |
                                                      (static_cast<unsigned char>(file[offset + 1]) << 8)));
  };
  std::vector<int> values;
  // Each number follows a cast to short or char, so the text before ") " tells a value from other
  // parentheses. The opening text checked above holds no ") ", so at - 5 cannot wrap below zero.
  for (std::size_t at = r.out.find(") "); at != std::string::npos; at = r.out.find(") ", at + 1)) {
    if (r.out.compare(at - 5, 5, "short") == 0 || r.out.compare(at - 4, 4, "char") == 0) {
      values.push_back(std::stoi(r.out.substr(at + 2)));
    }
  }
  // Three numbers for each of 512 entries and two after them make 1538; the indexing below relies
  // on it.
  ASSERT_EQ(values.size(), 512u * 3 + 2);
  for (int k = 0; k < 512; ++k) {
    // A 6-byte header comes before entries of 5 bytes, so entry 2 starts at offset 16. The file
    // puts the node byte first, then left and right, while the initializer has left, node, right.
    const std::size_t entry = 6 + 5 * static_cast<std::size_t>(k);
    EXPECT_EQ(values[3 * k], field16(entry + 1)) << "Left of " << k;
    EXPECT_EQ(values[3 * k + 1], static_cast<int>(static_cast<signed char>(file[entry]))) << "Node of " << k;
    EXPECT_EQ(values[3 * k + 2], field16(entry + 3)) << "Right of " << k;
  }
  // The two header fields come after the 1536 entry values, in the reverse of their order in the
  // file.
  EXPECT_EQ(values[1536], field16(4));  // topNode
  EXPECT_EQ(values[1537], field16(2));  // firstFreeNode
}

TEST_F(HuffdumpTest, TreeThatDoesNotLoadPrintsNothing) {
  // Three bytes end inside the 6-byte header, so this file opens but does not load.
  write("short.tree", bytesOf({0x00, 0x02, 0xFF}));
  struct Case {
    std::string name;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{{"missing", "Read tree FAILED: No such file or directory\n"},
                                         {"short.tree", "Read tree FAILED: the file ends inside its header\n"}}) {
    for (const char* command : {"tree", "codes"}) {
      const RunResult r = run("huffdump", {command, c.name});
      EXPECT_EQ(r.status, 10) << command << " " << c.name;
      EXPECT_EQ(r.out, "") << command << " " << c.name;
      EXPECT_EQ(r.err, c.err) << command << " " << c.name;
    }
  }
}

TEST_F(HuffdumpTest, CodesOfTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const RunResult builtin = run("huffdump", {"codes"});
  EXPECT_EQ(builtin.status, 0);
  // The newline belongs to the pattern: without it a longer code that begins with 0101 would match
  // too.
  EXPECT_NE(builtin.out.find("enctable[116] = 0101\n"), std::string::npos);
  EXPECT_NE(builtin.out.find("enctable[32] = 110\n"), std::string::npos);
}

// An empty text gives every byte the count 0, and the fitted tree is then a chain: byte 2 gets two
// zeros and a 1, and byte 255, at the bottom, gets 255 zeros.
TEST_F(HuffdumpTest, CodesOfATreeFile) {
  write("empty", "");
  ASSERT_EQ(huff({"empty", "p", "chain.tree", "g"}).status, 0);
  const RunResult chain = run("huffdump", {"codes", "chain.tree"});
  EXPECT_EQ(chain.status, 0);
  EXPECT_EQ(chain.out.rfind("enctable[0] = 1\nenctable[1] = 01\nenctable[2] = 001\n", 0), 0u);
  EXPECT_NE(chain.out.find("enctable[255] = " + std::string(255, '0') + "\n"), std::string::npos);
}

TEST_F(HuffdumpTest, UsageErrors) {
  // The empty list runs huffdump with no subcommand. The files a and b do not exist, yet the
  // status is 2 and not 10, so the arguments are counted before a file is opened.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"nonsense"}, {"tree"}, {"bits"}, {"freq", "a", "b"}}) {
    const RunResult r = run("huffdump", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: huffdump", 0), 0u);
  }
}
