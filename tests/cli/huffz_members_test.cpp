// Files of several members back to back, as `huffz -c a b` and `cat` make
// them: every member expands and is checked in turn into one output, from a
// file and from a pipe; a damaged member fails the whole file; -l lists the
// totals, and -lv each member.
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "cli/cli_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

using Names = std::vector<std::string>;

class HuffzMembersTest : public CliTest {
 protected:
  static std::string fixture(const std::string& name) {
    std::ifstream file(std::string(HUFF_SOURCE_DIR) + "/tests/cli/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // text packed by huffz with options.
  std::string packed(const std::string& text, const Names& options = {}) {
    write("source", text);
    Names args = options;
    args.insert(args.end(), {"-c", "source"});
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::remove(path("source").c_str());
    return r.out;
  }
  // Every way of expanding name gives text, status 0 and no words.
  void expectExpands(const std::string& name, const std::string& text) {
    const RunResult toStdout = huffz({"-dc", name});
    EXPECT_EQ(toStdout.status, 0) << name << ": " << toStdout.err;
    EXPECT_SAME_BYTES(toStdout.out, text) << name;
    const RunResult redirected = huffz({"-dc"}, name);
    EXPECT_EQ(redirected.status, 0) << name << " as standard input: " << redirected.err;
    EXPECT_SAME_BYTES(redirected.out, text) << name << " as standard input";
    const RunResult piped = shell("cat " + shellQuote(name) + " | " + shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz") + " -dc");
    EXPECT_EQ(piped.status, 0) << name << " from a pipe: " << piped.err;
    EXPECT_SAME_BYTES(piped.out, text) << name << " from a pipe";
    const RunResult tested = huffz({"-t", name});
    EXPECT_EQ(tested.status, 0) << name << ": " << tested.err;
    const RunResult toFile = huffz({"-dk", "-f", "-o", "out", name});
    EXPECT_EQ(toFile.status, 0) << name << ": " << toFile.err;
    EXPECT_SAME_BYTES(read("out"), text) << name;
  }
};

TEST_F(HuffzMembersTest, TwoFilesPackedTogetherExpandToBoth) {
  const std::string a = english(300000, 1);
  const std::string b = english(200000, 2) + std::string(50000, 'q');
  write("a", a);
  write("b", b);
  const RunResult both = huffz({"-c", "a", "b"});
  ASSERT_EQ(both.status, 0) << both.err;
  write("ab.hz", both.out);
  expectExpands("ab.hz", a + b);
  // -d of the file, with -v: its one output and the total length.
  ASSERT_EQ(huffz({"-k", "-o", "a.hz", "a"}).status, 0);
  std::remove(path("a").c_str());
  const RunResult named = huffz({"-dv", "ab.hz"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.err, "ab.hz: " + std::to_string(both.out.size()) + " -> " + std::to_string(a.size() + b.size()) + "\n");
  EXPECT_SAME_BYTES(read("ab"), a + b);
}

// cat of files of every version and tree, with empty members between and at
// the end: a version-1 stream is followed by the next member at once, so the
// bytes read ahead of its end must go to that member, from a pipe too.
TEST_F(HuffzMembersTest, ConcatenatedFilesOfEveryVersionExpandToTheirConcatenation) {
  const std::string v1Text = fixture("v1.txt");
  ASSERT_FALSE(v1Text.empty());
  const std::string framedText = english(400000, 3) + std::string(100000, 'z') + english(100000, 4);
  const std::string oneTree = english(70000, 5);
  struct Member {
    std::string file;
    std::string text;
  };
  const std::vector<Member> members = {
      {fixture("v1-fitted.hz"), v1Text},
      {packed(framedText), framedText},
      {packed(""), ""},
      {packed(oneTree, {"--one-tree"}), oneTree},
      {packed(oneTree, {"--builtin"}), oneTree},
      {fixture("v1-fitted.hz"), v1Text},
      {fixture("v2.hz"), fixture("v2.txt")},
      {packed("x"), "x"},
      {packed("", {"--one-tree"}), ""},
  };
  std::string file;
  std::string text;
  for (const Member& member : members) {
    file += member.file;
    text += member.text;
  }
  write("all.hz", file);
  expectExpands("all.hz", text);
  // A file of one empty member and one of two.
  write("empty.hz", members[2].file);
  expectExpands("empty.hz", "");
  write("empties.hz", members[2].file + members[2].file);
  expectExpands("empties.hz", "");
}

// Files of frames of version 2, as the huffz before interleaved streams
// wrote them (the fixture holds six frames), still expand.
TEST_F(HuffzMembersTest, VersionTwoFilesStillExpand) {
  const std::string file = fixture("v2.hz");
  ASSERT_EQ(file[4], 2);
  write("v2.hz", file);
  expectExpands("v2.hz", fixture("v2.txt"));
}

// A damaged member anywhere fails the whole file: status 1, the damage said,
// no output file, the input kept; bytes that are no member after the last
// are refused as before.
TEST_F(HuffzMembersTest, ADamagedMemberFailsTheWholeFile) {
  const std::string a = english(200000, 6);
  const std::string b = english(150000, 7);
  const std::string first = packed(a);
  const std::string second = packed(b, {"--one-tree"});
  struct Case {
    const char* what;
    std::string file;
    std::string err;
  };
  std::string badCrc = first + second;
  badCrc[first.size() + 14] = static_cast<char>(badCrc[first.size() + 14] ^ 0x01);
  std::string badVersion = first + second;
  badVersion[first.size() + 4] = 7;
  // A later member that names a tree not given says which, as the first does.
  write("b.txt", b);
  ASSERT_EQ(huffz({"--train", "-o", "b.tree", "b.txt"}).status, 0);
  const std::string named = packed(b, {"--tree=b.tree"});
  std::remove(path("b.tree").c_str());
  std::remove(path("b.txt").c_str());
  char id[9];
  std::snprintf(id, sizeof id, "%02x%02x%02x%02x", static_cast<std::uint8_t>(named[21]),
                static_cast<std::uint8_t>(named[20]), static_cast<std::uint8_t>(named[19]),
                static_cast<std::uint8_t>(named[18]));
  const Case cases[] = {
      {"the second member's CRC-32", badCrc,
       "huffz: ab.hz: damaged: the CRC-32 of what it expands to is not the one in its header\n"},
      {"the second member's version", badVersion, "huffz: ab.hz: unknown .hz version 7 (versions 1 to 3 are read)\n"},
      {"the second member's tree not given", first + named,
       "huffz: ab.hz: needs the tree " + std::string(id) + " (give it with --tree)\n"},
      {"the second member cut short", first + second.substr(0, second.size() - 1),
       "huffz: ab.hz: damaged: it expands to another length than its header says\n"},
      {"the second member's header cut short", first + second.substr(0, 10), "huffz: ab.hz: damaged: the file is cut short\n"},
      {"bytes after the last member", first + second + "abc", "huffz: ab.hz: damaged: 3 bytes follow the end of the data\n"},
      {"a part of a magic after the last member", first + second + "\x89HZ",
       "huffz: ab.hz: damaged: 3 bytes follow the end of the data\n"},
  };
  for (const Case& damage : cases) {
    write("ab.hz", damage.file);
    for (const Names& args : {Names{"-d", "ab.hz"}, Names{"-t", "ab.hz"}}) {
      const RunResult r = huffz(args);
      EXPECT_EQ(r.status, 1) << damage.what << ", " << args[0];
      EXPECT_EQ(r.err, damage.err) << damage.what << ", " << args[0];
      EXPECT_EQ(listing(), (Names{"ab.hz"})) << damage.what << ", " << args[0];
    }
    const RunResult piped = shell("cat ab.hz | " + shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz") + " -dc");
    EXPECT_EQ(piped.status, 1) << damage.what;
    EXPECT_EQ(piped.err, damage.err.substr(0, 7) + "(stdin)" + damage.err.substr(12)) << damage.what;
    EXPECT_LE(piped.out.size(), a.size() + b.size()) << damage.what;
  }
}

// -l: one line a file with its totals (the members' tree kind, or "mixed");
// -lv puts a line for each member before it, named by the file and the
// member's number.
TEST_F(HuffzMembersTest, ListingGivesTheTotalsAndWithVerboseEachMember) {
  const std::string a = english(300000, 8);
  const std::string b = english(100000, 9);
  const std::string first = packed(a);
  const std::string second = packed(b, {"--builtin"});
  write("ab.hz", first + second);
  const RunResult listed = huffz({"-l", "ab.hz"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::vector<std::string>> rows = wordRows(listed.out);
  ASSERT_EQ(rows.size(), 2u) << listed.out;
  EXPECT_EQ(rows[1][0], std::to_string(first.size() + second.size()));
  EXPECT_EQ(rows[1][1], std::to_string(a.size() + b.size()));
  EXPECT_EQ(rows[1][3], "mixed");
  EXPECT_EQ(rows[1][4], "ab.hz");

  const RunResult verbose = huffz({"-lv", "ab.hz"});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  rows = wordRows(verbose.out);
  ASSERT_EQ(rows.size(), 4u) << verbose.out;
  EXPECT_EQ(rows[1], (Names{std::to_string(first.size()), std::to_string(a.size()), rows[1][2], "framed", rows[1][4],
                            rows[1][5], "ab.hz:1"}));
  EXPECT_EQ(rows[2], (Names{std::to_string(second.size()), std::to_string(b.size()), rows[2][2], "builtin", "1",
                            rows[2][5], "ab.hz:2"}));
  EXPECT_EQ(rows[3], (Names{std::to_string(first.size() + second.size()), std::to_string(a.size() + b.size()), rows[3][2],
                            "mixed", std::to_string(std::stoi(rows[1][4]) + 1), "-", "ab.hz"}));
  // From a pipe, the same.
  const RunResult piped = huffz({"-lv"}, "ab.hz");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find(" (stdin):2\n"), std::string::npos) << piped.out;
}

// Members that name their tree end where their stream ends, which only the
// tree tells: given it, the listing finds every member.
TEST_F(HuffzMembersTest, ListingMembersThatNameTheirTreeTakesTheTree) {
  const std::string a = english(100000, 10);
  write("a.txt", a);
  ASSERT_EQ(huffz({"--train", "-o", "a.tree", "a.txt"}).status, 0);
  const std::string one = packed(a, {"-D", "a.tree"});
  write("aa.hz", one + one);
  const RunResult listed = huffz({"-l", "-D", "a.tree", "aa.hz"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const std::vector<std::vector<std::string>> rows = wordRows(listed.out);
  ASSERT_EQ(rows.size(), 2u) << listed.out;
  EXPECT_EQ(rows[1],
            (Names{std::to_string(2 * one.size()), std::to_string(2 * a.size()), rows[1][2], "named", "aa.hz"}));
}

}  // namespace
