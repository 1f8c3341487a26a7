// huffz with the habits of gzip and zstd users: exit statuses held against
// gzip's own on the same files, -r over a tree of folders, -S, the names
// unhuffz and huffzcat, symbolic links, -q, options said as they were typed,
// -lv, and --train.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "cli/cli_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

using Names = std::vector<std::string>;

class HuffzHabitsTest : public CliTest {
 protected:
  void makeFolder(const std::string& name) const { ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0) << name; }
  void makeLink(const std::string& target, const std::string& name) const {
    ASSERT_EQ(symlink(target.c_str(), path(name).c_str()), 0) << name;
  }

  // Every name below the scratch folder, folders with a trailing '/'.
  std::set<std::string> tree(const std::string& folder = "") const {
    std::set<std::string> names;
    const RunResult found = const_cast<HuffzHabitsTest*>(this)->shell(
        "cd ./" + shellQuote(folder) + " && find . -mindepth 1 \\( -type d -printf '%P/\\n' \\) -o -printf '%P\\n'");
    std::istringstream lines(found.out);
    for (std::string line; std::getline(lines, line);) {
      if (line != ".stdout" && line != ".stderr") names.insert(line);
    }
    return names;
  }

  // The lengths of the 256 codes of a tree file, from huffdump table.
  std::vector<int> codeLengths(const std::string& treeName) {
    const RunResult table = run("huffdump", {"table", treeName});
    EXPECT_EQ(table.status, 0) << table.err;
    std::vector<int> lengths(256, -1);
    std::istringstream lines(table.out);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      const int byte = std::atoi(line.substr(0, 4).c_str());
      // "byte  char    length  code": the length ends two blanks before the code.
      const std::size_t codeAt = line.find_last_of(' ');
      const std::size_t lengthAt = line.find_last_not_of(' ', codeAt - 1);
      const std::size_t lengthStart = line.find_last_of(' ', lengthAt) + 1;
      if (byte >= 0 && byte < 256) lengths[byte] = std::atoi(line.substr(lengthStart, lengthAt + 1 - lengthStart).c_str());
    }
    return lengths;
  }

  // The line of -v for a file packed into name.hz.
  std::string sizesLine(const std::string& name, std::size_t original) const {
    const std::size_t packed = read(name + ".hz").size();
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.1f%%",
                  100.0 - 100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return name + ": " + std::to_string(original) + " -> " + std::to_string(packed) + " (" + percent + " saved)\n";
  }

  static bool haveGzip() { return std::system("command -v gzip >/dev/null 2>&1") == 0; }
};

struct StatusCase {
  const char* what;
  Names args;
  int status;
  std::string err;
  std::string gzip;  // the same case for gzip, whose status must be the same; empty where huffz differs on purpose
};

// The statuses are gzip's: 0 done (also for a file already packed, or one
// that packs larger than it is), 1 an error, 2 an input ignored for what it
// is.  Where a gzip is installed, it is run on the same files and must end
// with the same status.
TEST_F(HuffzHabitsTest, StatusesAreThoseOfGzip) {
  write("text", english(5000, 1));
  write("empty", "");
  write("tiny", "x");
  write("plain", "not packed");
  makeFolder("folder");
  ASSERT_EQ(huffz({"-k", "text"}).status, 0);
  write("made", "made");
  write("made.hz", "earlier");
  write("made.gz", "earlier");
  makeLink("text", "link");
  const std::string warning = ": warning: ";
  const std::vector<StatusCase> cases = {
      {"a missing input", {"missing.hz"}, 1, "huffz: missing.hz: No such file or directory\n", "gzip missing.gz"},
      {"a missing input to expand", {"-d", "missing.hz"}, 1, "huffz: missing.hz: No such file or directory\n",
       "gzip -d missing.gz"},
      {"a folder without -r", {"folder"}, 2, "huffz: folder" + warning + "is a directory, ignored\n", "gzip folder"},
      {"a device", {"/dev/null"}, 2,
       "huffz: /dev/null" + warning + "not a regular file, ignored; use -c or -f to read it all the same\n",
       "gzip /dev/null"},
      {"a name to expand without the suffix", {"-d", "plain"}, 2,
       "huffz: plain" + warning + "unknown suffix (not .hz), ignored; use -c or -o to expand it all the same\n",
       "gzip -d plain"},
      {"empty and tiny files", {"-c", "empty", "tiny"}, 0, "", "gzip -c empty tiny"},
      // gzip 1.12 says so and ends with 0; zstd packs it again.
      {"a file already packed", {"text.hz"}, 0, "huffz: text.hz: already has the .hz suffix, left unchanged\n", ""},
      // gzip asks on a terminal and otherwise warns (2); zstd, as huffz, fails:
      // the input was not packed, and the name holds something else.
      {"an output that exists", {"made"}, 1, "huffz: made.hz: already exists; not overwritten (use -f to overwrite)\n",
       ""},
      // gzip 1.12 fails to open it without following it (1: "Too many levels of
      // symbolic links"); huffz ignores it, as it ignores a folder or a device.
      {"a symbolic link", {"link"}, 2,
       "huffz: link" + warning + "is a symbolic link, ignored; use -c or -f to read it all the same\n", ""},
  };
  const std::set<std::string> before = tree();
  for (const StatusCase& test : cases) {
    const RunResult r = huffz(test.args);
    EXPECT_EQ(r.status, test.status) << test.what;
    EXPECT_EQ(r.err, test.err) << test.what;
    EXPECT_EQ(tree(), before) << test.what;
    if (test.gzip.empty() || !haveGzip()) continue;
    const RunResult gzip = shell(test.gzip + " >/dev/null");
    EXPECT_EQ(gzip.status, test.status) << test.what << ": gzip says " << gzip.err;
  }

  // One error among many files still leaves the others done, and makes the status 1.
  write("many-1.h", "#pragma once\n");
  write("many-2.h", "");
  EXPECT_EQ(huffz({"many-1.h", "many-2.h"}).status, 0);
  const RunResult mixed = huffz({"folder", "missing", "tiny"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.err, "huffz: folder" + warning + "is a directory, ignored\nhuffz: missing: No such file or directory\n");
  EXPECT_TRUE(exists("tiny.hz"));
}

// -r as gzip -r: every regular file below, .hz files left out when packing and
// taken alone when expanding; symbolic links and special files found on the
// way are said and left alone, and one file that fails does not stop the walk.
TEST_F(HuffzHabitsTest, RecursionWalksEveryFolderBelow) {
  makeFolder("top");
  makeFolder("top/sub");
  makeFolder("top/sub/deep");
  const std::string a = english(20000, 2);
  const std::string d = english(30000, 3);
  write("outside", "outside the tree");
  write("top/a.txt", a);
  write("top/sub/c.txt", "c");
  write("top/sub/c.txt.hz", "earlier");  // makes c.txt fail
  write("top/sub/deep/d.txt", d);
  write("top/b.txt.hz", "not packed at all");  // left out when packing
  makeLink("../outside", "top/link");
  makeLink("sub", "top/dirlink");
  ASSERT_EQ(mkfifo(path("top/fifo").c_str(), 0600), 0);

  RunResult r = huffz({"-r", "-v", "top"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, sizesLine("top/a.txt", 20000) +
                       "top/b.txt.hz: already has the .hz suffix, left unchanged\n"
                       "huffz: top/dirlink: warning: is a symbolic link to a folder, not followed\n"
                       "huffz: top/fifo: warning: not a regular file, ignored\n"
                       "huffz: top/link: warning: is a symbolic link, ignored; use -c or -f to read it all the same\n"
                       "huffz: top/sub/c.txt.hz: already exists; not overwritten (use -f to overwrite)\n"
                       "top/sub/c.txt.hz: already has the .hz suffix, left unchanged\n" +
                       sizesLine("top/sub/deep/d.txt", 30000));
  EXPECT_EQ(tree("top"), (std::set<std::string>{"a.txt", "a.txt.hz", "b.txt.hz", "dirlink", "fifo", "link", "sub/",
                                                 "sub/c.txt", "sub/c.txt.hz", "sub/deep/", "sub/deep/d.txt",
                                                 "sub/deep/d.txt.hz"}));
  EXPECT_SAME_BYTES(read("top/sub/c.txt.hz"), "earlier");

  // Without -v, the files left out for their suffix are not said; under -q,
  // nor are those already packed.
  r = huffz({"-r", "-q", "top"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "huffz: top/sub/c.txt.hz: already exists; not overwritten (use -f to overwrite)\n");

  // Testing and expanding take the .hz files alone: the damaged ones fail, the others expand.
  r = huffz({"-t", "-r", "top"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("top/a.txt.hz"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("huffz: top/b.txt.hz: not in .hz format\n"), std::string::npos) << r.err;
  for (const char* name : {"top/a.txt", "top/sub/deep/d.txt"}) std::remove(path(name).c_str());
  r = huffz({"-d", "-r", "--rm", "top"});
  EXPECT_EQ(r.status, 1);
  EXPECT_SAME_BYTES(read("top/a.txt"), a);
  EXPECT_SAME_BYTES(read("top/sub/deep/d.txt"), d);
  EXPECT_FALSE(exists("top/a.txt.hz"));
  EXPECT_TRUE(exists("top/b.txt.hz"));
  EXPECT_SAME_BYTES(read("outside"), "outside the tree");
}

TEST_F(HuffzHabitsTest, TheProgramNamesUnhuffzAndHuffzcat) {
  const std::string text = english(40000, 4);
  write("text", text);
  ASSERT_EQ(huffz({"text"}).status, 0);
  std::remove(path("text").c_str());
  RunResult r = run("unhuffz", {"text.hz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(read("text"), text);
  r = run("huffzcat", {"text.hz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(r.out, text);
  EXPECT_SAME_BYTES(run("huffzcat", {}, "", "text.hz").out, text);
  // The name counts wherever the link is, and the options still do: -l wins over -d.
  makeLink(std::string(HUFF_BINARY_DIR) + "/huffz", "huffzcat");
  EXPECT_SAME_BYTES(shell("./huffzcat text.hz").out, text);
  EXPECT_EQ(run("unhuffz", {"-l", "text.hz"}).out.substr(0, 12), "      packed");
  // As gunzip does, a name to expand that does not exist stands for the name with the suffix.
  std::remove(path("text").c_str());
  r = run("unhuffz", {"text"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(read("text"), text);
  EXPECT_EQ(run("unhuffz", {"text"}).err, "huffz: text: warning: unknown suffix (not .hz), ignored; use -c or -o to expand it all the same\n");
}

TEST_F(HuffzHabitsTest, SuffixOption) {
  const std::string text = english(30000, 5);
  write("text", text);
  ASSERT_EQ(huffz({"-S", ".huffz", "text"}).status, 0);
  ASSERT_EQ(huffz({"--suffix=.z2", "text"}).status, 0);
  EXPECT_SAME_BYTES(read("text.huffz"), read("text.z2"));
  std::remove(path("text").c_str());
  EXPECT_EQ(huffz({"-d", "text.huffz"}).err,
            "huffz: text.huffz: warning: unknown suffix (not .hz), ignored; use -c or -o to expand it all the same\n");
  EXPECT_EQ(huffz({"-d", "-S.z2", "text.huffz"}).err,
            "huffz: text.huffz: warning: unknown suffix (not .z2 or .hz), ignored; use -c or -o to expand it all the "
            "same\n");
  RunResult r = huffz({"-d", "-S.huffz", "text.huffz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(read("text"), text);
  // .hz is still known beside it, as gzip knows .gz beside its -S.
  ASSERT_EQ(huffz({"text"}).status, 0);
  EXPECT_EQ(huffz({"-S", ".huffz", "text.hz"}).err, "huffz: text.hz: already has the .hz suffix, left unchanged\n");
  for (const std::string bad : {"", "a/b"}) {
    r = huffz({"-S", bad, "text"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "huffz: -S takes a suffix that is not empty and has no '/', not '" + bad +
                         "'\nTry 'huffz --help' for more information.\n");
  }
}

// As gzip, a symbolic link is read only where nothing is written beside it
// (-c, -t, -l) or with -f; its output is then a file of its own name.
TEST_F(HuffzHabitsTest, SymbolicLinksAreReadOnlyWithForceOrWhereNothingIsWrittenBesideThem) {
  const std::string text = english(20000, 6);
  write("target", text);
  makeLink("target", "link");
  RunResult r = huffz({"link"});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(exists("link.hz"));
  EXPECT_SAME_BYTES(huffz({"-c", "link"}).out, huffz({"-c", "target"}).out);
  r = huffz({"-f", "link"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat packed {};
  ASSERT_EQ(lstat(path("link.hz").c_str(), &packed), 0);
  EXPECT_TRUE(S_ISREG(packed.st_mode));
  makeLink("link.hz", "packed.hz");
  for (const Names& args : {Names{"-t", "packed.hz"}, Names{"-l", "packed.hz"}, Names{"-dc", "packed.hz"}}) {
    EXPECT_EQ(huffz(args).status, 0) << args[0];
  }
  EXPECT_EQ(huffz({"-d", "packed.hz"}).err,
            "huffz: packed.hz: warning: is a symbolic link, ignored; use -c or -f to read it all the same\n");
  EXPECT_FALSE(exists("packed"));
  EXPECT_SAME_BYTES(read("target"), text);
}

TEST_F(HuffzHabitsTest, QuietSilencesWarningsAndTheProgressLine) {
  makeFolder("folder");
  const RunResult r = huffz({"-q", "folder"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");

  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  // Above 64 MiB on a terminal, the progress line shows but for -q.
  ASSERT_EQ(std::system(("truncate -s 65M " + shellQuote(path("zeros"))).c_str()), 0);
  const std::string huffz = shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz");
  for (const auto& [options, shown] : {std::pair<std::string, bool>{"-c", true}, {"-qc", false}}) {
    const std::string inner = "cd " + shellQuote(dir_) + " && " + huffz + " " + options + " zeros >out.hz";
    ASSERT_EQ(std::system(("script -qec " + shellQuote(inner) + " /dev/null >" + shellQuote(path("tty.txt"))).c_str()), 0);
    EXPECT_EQ(read("tty.txt").find("huffz: ") != std::string::npos, shown) << options << ": " << read("tty.txt");
  }
}

TEST_F(HuffzHabitsTest, OptionsAreSaidAsTheyWereTyped) {
  write("text", "text");
  const std::string tryHelp = "\nTry 'huffz --help' for more information.\n";
  const std::vector<std::pair<Names, std::string>> refusals = {
      {{"--foo=1", "text"}, "unknown option --foo=1"},
      {{"--foo", "text"}, "unknown option --foo"},
      {{"--rm=1", "text"}, "--rm takes no value"},
      {{"--suffix"}, "--suffix needs a value"},
      {{"-r", "-o", "x", "text"}, "-o and -r cannot be used together"},
  };
  for (const auto& [args, message] : refusals) {
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "huffz: " + message + tryHelp) << args[0];
  }
  EXPECT_EQ(tree(), (std::set<std::string>{"text"}));
}

// -l -v, clustered or not, adds to -l each file's frames (and of them those
// that bring a model of their own, take the one before, or are stored) and
// its CRC-32.
TEST_F(HuffzHabitsTest, ListVerboseAddsFramesAndTheCrc) {
  write("empty", "");
  write("text", english(300000, 7) + std::string(200000, 'z') + english(300000, 8));
  ASSERT_EQ(huffz({"empty", "text"}).status, 0);
  ASSERT_EQ(huffz({"--one-tree", "-o", "one.hz", "text"}).status, 0);
  const RunResult r = huffz({"-lv", "empty.hz", "text.hz", "one.hz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(huffz({"-l", "-v", "empty.hz", "text.hz", "one.hz"}).out, r.out);
  const std::vector<std::vector<std::string>> rows = wordRows(r.out);
  ASSERT_EQ(rows.size(), 5u) << r.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"packed", "original", "ratio", "tree", "frames", "own", "previous",
                                               "stored", "crc32", "name"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"19", "0", "-", "builtin", "1", "0", "0", "0", "00000000", "empty.hz"}));
  ASSERT_EQ(rows[2].size(), 10u);
  EXPECT_EQ(rows[2][3], "framed");
  // A frame a MiB: the first brings its model.
  EXPECT_EQ(rows[2][4], "1");
  EXPECT_EQ(rows[2][5], "1");
  EXPECT_EQ(rows[3], (std::vector<std::string>{rows[3][0], "800000", rows[3][2], "fitted", "1", "1", "0", "0", rows[2][8],
                                               "one.hz"}))
      << "the CRC-32 of the same text";
  EXPECT_EQ(rows[4], (std::vector<std::string>{rows[4][0], "1600000", rows[4][2], "3", "2", "0", "0", "(total)"}));
  // Standard input is walked as a file is.
  const RunResult piped = huffz({"-lv"}, "text.hz");
  EXPECT_NE(piped.out.find(rows[2][0] + " "), std::string::npos) << piped.out;
  EXPECT_NE(piped.out.find(" " + rows[2][7] + "  " + rows[2][8] + "  (stdin)"), std::string::npos) << piped.out;
}

// --train: one tree file from the bytes of all the samples, in which every
// byte value has a code of at most 16 bits, so that data the samples did not
// foresee still packs.
TEST_F(HuffzHabitsTest, TrainFitsOneTreeWithACodeForEveryByte) {
  // Samples of lower-case letters and blanks alone: 229 byte values never occur.
  write("one", letterText(20000, 9));
  write("two", letterText(30000, 10));
  RunResult r = huffz({"--train", "one", "two", "-o", "samples.tree", "-v"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find(';')), "samples.tree: fitted to 2 samples, 50000 bytes");
  EXPECT_EQ(read("samples.tree").size(), 2566u);
  const std::vector<int> lengths = codeLengths("samples.tree");
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_GE(lengths[byte], 1) << byte;
    EXPECT_LE(lengths[byte], 16) << byte;
  }
  EXPECT_LT(lengths['e'], lengths['u']);
  EXPECT_LT(lengths['u'], lengths[0]);

  // The samples count together, however they come: the same tree from a pipe of both.
  ASSERT_EQ(shell("cat one two | " + shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz") +
                  " --train -o piped.tree").status, 0);
  EXPECT_SAME_BYTES(read("piped.tree"), read("samples.tree"));
  // A sample that fails is said, and the others still make the tree.
  r = huffz({"--train", "one", "missing", "two", "-o", "partial.tree"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "huffz: missing: No such file or directory\n");
  EXPECT_SAME_BYTES(read("partial.tree"), read("samples.tree"));
  // Folders are walked under -r.
  makeFolder("samples");
  write("samples/one", read("one"));
  write("samples/two", read("two"));
  ASSERT_EQ(huffz({"--train", "-r", "samples", "-o", "walked.tree"}).status, 0);
  EXPECT_SAME_BYTES(read("walked.tree"), read("samples.tree"));

  // Bytes that no sample held, and all of them, pack with it and come back.
  write("binary", letterText(5000, 11) + randomBytes(3000, 12));
  r = huffz({"--tree", "samples.tree", "binary"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(huffz({"-dc", "--tree", "samples.tree", "binary.hz"}).out, read("binary"));

  const std::vector<std::pair<Names, std::string>> refusals = {
      {{"--train", "one", "-o", "samples.tree"}, "huffz: samples.tree: already exists; not overwritten (use -f to overwrite)\n"},
      {{"--train", "missing", "-o", "new.tree"},
       "huffz: missing: No such file or directory\nhuffz: new.tree: no sample could be read; no tree written\n"},
      {{"--train", "empty", "-o", "new.tree"}, "huffz: new.tree: the samples hold no bytes; no tree written\n"},
      {{"--train", "one"}, "huffz: --train needs -o TREE, the tree file to write\nTry 'huffz --help' for more information.\n"},
      {{"--train", "-d", "one", "-o", "new.tree"},
       "huffz: --train and -d cannot be used together\nTry 'huffz --help' for more information.\n"},
  };
  write("empty", "");
  for (const auto& [args, err] : refusals) {
    r = huffz(args);
    EXPECT_EQ(r.status, 1) << err;
    EXPECT_EQ(r.err, err);
  }
  EXPECT_FALSE(exists("new.tree"));
  ASSERT_EQ(huffz({"--train", "-f", "one", "-o", "samples.tree"}).status, 0);
  EXPECT_NE(read("samples.tree"), read("piped.tree"));
}

}  // namespace

namespace {

// A name that holds control characters (or bytes that are not UTF-8) is
// quoted as `ls --quoting-style=shell-escape` quotes it wherever huffz shows
// it: -v, warnings, errors and -l, so that a file's name cannot work the
// terminal.  Other names, blanks and UTF-8 included, are shown as they are.
TEST_F(HuffzHabitsTest, NamesWithControlCharactersAreQuotedAsLsQuotesThem) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"\x1b[31mred", "''$'\\033''[31mred'"},  {"a\nb", "'a'$'\\n''b'"},
      {"it's\tx", "'it'\\''s'$'\\t''x'"},      {"bad\xffx", "'bad'$'\\377''x'"},
      {"c1\xc2\x9bx", "'c1'$'\\302\\233''x'"}, {"caf\xc3\xa9 au lait", "caf\xc3\xa9 au lait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    write(c.name, "some text");
    // The quoted form of name + ".hz": the suffix goes inside the last quote.
    const std::string packed =
        c.shown.back() == '\'' ? c.shown.substr(0, c.shown.size() - 1) + ".hz'" : c.shown + ".hz";
    RunResult r = huffz({"-v", c.name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.shown + ": 9 -> " + std::to_string(read(c.name + ".hz").size()) + " (" +
                         r.err.substr(r.err.find('(') + 1));
    r = huffz({c.name});
    EXPECT_EQ(r.err, "huffz: " + c.shown + ": already packed as " + packed + ", left unchanged\n");
    r = huffz({"-l", c.name + ".hz"});
    EXPECT_EQ(r.out.substr(r.out.rfind("  ") + 2), packed + "\n");
    r = huffz({"-d", c.name});
    EXPECT_EQ(r.err, "huffz: " + c.shown +
                         ": warning: unknown suffix (not .hz), ignored; use -c or -o to expand it all the same\n");
    std::remove(path(c.name).c_str());
    std::remove(path(c.name + ".hz").c_str());
  }
}

}  // namespace

namespace {

// The spellings gzip's and zstd's users type: gzip's -n and -N (a .hz file
// keeps no name or time, so they change nothing), zstd's --fast=N (huffz's
// fastest is -1), --no-progress, long options cut short as getopt_long takes
// them, and the other names of -c, -d and -o.  Each packs or expands the same
// bytes as the short option, and each is in --help and the man page.
TEST_F(HuffzHabitsTest, GzipAndZstdSpellingsAreTakenAndDocumented) {
  const std::string text = english(50000, 13);
  write("text", text);
  ASSERT_EQ(huffz({"text"}).status, 0);
  const std::string packed = read("text.hz");
  const std::string fastest = huffz({"-1", "-c", "text"}).out;
  const std::vector<std::pair<Names, std::string>> same = {
      {{"-n", "-c", "text"}, packed},
      {{"-N", "-c", "text"}, packed},
      {{"--no-name", "-c", "text"}, packed},
      {{"--name", "-c", "text"}, packed},
      {{"-cnN", "text"}, packed},
      {{"--no-progress", "-c", "text"}, packed},
      {{"--to-stdout", "text"}, packed},
      {{"--thr=2", "--std", "text"}, packed},
      {{"--fast=3", "-c", "text"}, fastest},
      {{"--fast=1", "-c", "text"}, fastest},
      {{"--fast", "-c", "text"}, fastest},
      {{"--decomp", "-c", "text.hz"}, text},
      {{"--uncompress", "-c", "text.hz"}, text},
      {{"-dcn", "text.hz"}, text},
  };
  for (const auto& [args, bytes] : same) {
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_SAME_BYTES(r.out, bytes) << args[0];
  }
  RunResult r = huffz({"--output=out.hz", "text"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_SAME_BYTES(read("out.hz"), packed);

  const std::string tryHelp = "\nTry 'huffz --help' for more information.\n";
  const std::vector<std::pair<Names, std::string>> refusals = {
      {{"--fast=0", "text"}, "--fast=N takes a number of 1 or more, not '0'"},
      {{"--fast=x", "text"}, "--fast=N takes a number of 1 or more, not 'x'"},
      {{"--s", "text"}, "option --s is ambiguous (--stdout, --suffix)"},
      {{"--no", "text"}, "option --no is ambiguous (--no-name, --no-progress, --no-index)"},
      {{"--output=", "text"}, "--output needs a file name"},
      {{"--no-name=1", "text"}, "--no-name takes no value"},
  };
  for (const auto& [args, message] : refusals) {
    r = huffz(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "huffz: " + message + tryHelp) << args[0];
  }

  const std::string help = huffz({"--help"}).out;
  std::ifstream page(std::string(HUFF_SOURCE_DIR) + "/man/huffz.1");
  std::string manual((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  for (std::size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at)) manual.erase(at, 1);
  for (const char* option : {"--decompress", "--uncompress", "--stdout",      "--to-stdout", "--output", "--force",
                             "--keep",       "--rm",         "--recursive",   "--suffix",    "--test",   "--list",
                             "--verbose",    "--quiet",      "--no-progress", "--threads",   "--tree",   "--builtin",
                             "--one-tree",   "--fast",       "--best",        "--no-name",   "--name",   "--train",
                             "--help",       "--version",    "--index",       "--no-index",  "--range"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option << " is not in --help";
    EXPECT_NE(manual.find(option), std::string::npos) << option << " is not in the man page";
  }
}

// A run over a folder that an earlier run packed in part leaves each file
// that its .hz file already holds as it is, with a note, and packs the rest:
// a rerun from cron ends with 0.  An output that holds something else (the
// input changed since) is still refused.  With --rm, an input is removed once
// its .hz file has been checked against it.
TEST_F(HuffzHabitsTest, RerunsOverAFolderHalfPackedSkipWhatIsPacked) {
  makeFolder("logs");
  for (const char* name : {"a.log", "b.log", "c.log"}) write(std::string("logs/") + name, english(30000, name[0]));
  ASSERT_EQ(huffz({"logs/a.log", "logs/c.log"}).status, 0);
  const std::string packedA = read("logs/a.log.hz");

  RunResult r = huffz({"-r", "logs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "huffz: logs/a.log: already packed as logs/a.log.hz, left unchanged\n"
            "huffz: logs/c.log: already packed as logs/c.log.hz, left unchanged\n");
  EXPECT_SAME_BYTES(read("logs/a.log.hz"), packedA);
  EXPECT_SAME_BYTES(huffz({"-dc", "logs/b.log.hz"}).out, read("logs/b.log"));
  EXPECT_EQ(huffz({"-r", "-q", "logs"}).err, "");

  // A log that grew since it was packed: its .hz file no longer holds it.
  write("logs/b.log", read("logs/b.log") + "one more line\n");
  r = huffz({"-r", "--rm", "logs"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "huffz: logs/a.log: already packed as logs/a.log.hz, removed\n"
            "huffz: logs/b.log.hz: already exists; not overwritten (use -f to overwrite)\n"
            "huffz: logs/c.log: already packed as logs/c.log.hz, removed\n");
  EXPECT_EQ(tree("logs"), (std::set<std::string>{"a.log.hz", "b.log", "b.log.hz", "c.log.hz"}));

  // --rm reads the input again: one of the same length and time whose bytes
  // changed is not removed.
  write("logs/d.log", english(30000, 'd'));
  ASSERT_EQ(huffz({"logs/d.log"}).status, 0);
  struct stat before {};
  ASSERT_EQ(stat(path("logs/d.log").c_str(), &before), 0);
  std::string changed = read("logs/d.log");
  changed[100] = changed[100] == 'x' ? 'y' : 'x';
  write("logs/d.log", changed);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path("logs/d.log").c_str(), times, 0), 0);
  r = huffz({"--rm", "logs/d.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "huffz: logs/d.log.hz: already exists; not overwritten (use -f to overwrite)\n");
  EXPECT_SAME_BYTES(read("logs/d.log"), changed);
}

}  // namespace
