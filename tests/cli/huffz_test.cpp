// huffz as a user runs it, in the manner of zstd's command-line tests: the
// real program on real files and pipes, with exact bytes, messages and exit
// statuses, and damaged files of every kind refused without an output.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <unistd.h>

#include "cli/cli_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"

namespace {

using Names = std::vector<std::string>;

// One byte changed in a good packed file, and what huffz must then say. HuffzTest::expectRefused
// applies each entry to a fresh copy of the good file, so the damages of a list never add up.
struct Damage {
  const char* what;
  // Counted from the start of the file and used as an index without a check, so it must lie inside
  // the packed file.
  std::size_t offset;
  int value;  // the new byte, or -1 for the old one with its lowest bit flipped
  // The whole of standard error, compared exactly, so it carries the "huffz: " prefix, the name
  // bad.hz and the final newline.
  std::string err;
};

// Helpers that make packed files in the test's folder and check what huffz leaves there. Several
// checks compare the folder's whole listing, so a helper must remove every file of its own that
// the test did not ask for.
class HuffzTest : public CliTest {
 protected:
  // Noise that is the same on every run: a linear congruential generator with a fixed seed, its
  // state wrapping at 32 bits. Every call starts from that seed, so a shorter result is the
  // beginning of a longer one, and two calls do not give independent noise.
  static std::string randomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
      state = state * 1103515245u + 12345u;
      // The low bits of such a generator repeat after short periods, so bits 23 to 30 are taken:
      // the shift leaves nine bits and the cast keeps the lower eight.
      byte = static_cast<char>(state >> 23);
    }
    return bytes;
  }

  // A version-1 fixture that expands to v1.txt, and is what huffz writes with treeOption.
  void expectVersionOneFile(const std::string& name, const std::string& treeOption);

  // A packed file made by huffz from text, under name.
  void packedFile(const std::string& name, const std::string& text, const std::vector<std::string>& options = {}) {
    // Packing goes through standard output so that the packed file can have a name unrelated to
    // its source. A failed ASSERT here leaves only this helper, before name is written; the
    // calling test runs on.
    write("source", text);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-c", "source"});
    const RunResult r = huffz(args);
    ASSERT_NE(r.status, 1) << r.err;  // 2: a small text packs into a larger file
    write(name, r.out);
    // Left behind, the source would show up in the listings that tests compare after calling this.
    std::remove(path("source").c_str());
  }

  // Each damage of good.hz (a packed text of textSize bytes), as bad.hz: the
  // message and status 1, and no output, whether expanded, tested or piped.
  void expectRefused(const std::string& good, const std::vector<Damage>& damages, std::size_t textSize) {
    // The folder must hold good.hz and nothing else when this is called, because the listing after
    // each run is compared with exactly bad.hz and good.hz. The caller writes good.hz; bad.hz is
    // written anew for each damage.
    for (const Damage& damage : damages) {
      std::string file = good;
      // A value of 0 or more replaces the byte; -1 flips its lowest bit, which changes the byte
      // whatever it was, 0x80 becoming 0x81 for example. A fixed value must differ from the byte
      // in the good file, or nothing is damaged.
      file[damage.offset] = static_cast<char>(damage.value >= 0 ? damage.value : file[damage.offset] ^ 1);
      write("bad.hz", file);
      for (const Names& args : {Names{"-d", "bad.hz"}, Names{"-t", "bad.hz"}}) {
        const RunResult r = huffz(args);
        EXPECT_EQ(r.err, damage.err) << damage.what << ", " << args[0];
        EXPECT_EQ(r.status, 1) << damage.what << ", " << args[0];
        // A file named bad, or a temporary not cleaned up, would appear here as a third name.
        EXPECT_EQ(othersThan({}), (Names{"bad.hz", "good.hz"})) << damage.what << ", " << args[0];
      }
      const RunResult piped = huffz({"-dc", "bad.hz"});
      EXPECT_EQ(piped.status, 1) << damage.what;
      // Text sent to standard output cannot be taken back once damage is found, so some of it may
      // have come out. The check is only that it is no longer than the good text.
      EXPECT_LE(piped.out.size(), textSize) << damage.what;
    }
  }

  // The names in the folder other than the given ones: outputs or temporaries that should not be there.
  std::vector<std::string> othersThan(const std::vector<std::string>& expected) const {
    std::vector<std::string> others;
    for (const std::string& name : listing()) {
      // With nothing expected, every name passes, so othersThan({}) is the whole listing, in the
      // order listing() gives it.
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) others.push_back(name);
    }
    return others;
  }
};

// Packs three files in one run and expands them in another, with an empty one in the middle so
// that it is seen not to upset the file after it.
TEST_F(HuffzTest, SeveralFilesRoundTripAndAreKept) {
  const std::string text = english(300000);
  // Noise followed by English, so one file holds both a part that hardly packs and a part that
  // packs well.
  const std::string binary = randomBytes(50000) + english(200000, 2);
  write("text", text);
  write("empty", "");
  write("binary", binary);
  RunResult r = huffz({"text", "empty", "binary"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // The inputs are still there since --rm was not given, and no temporary is left. The names stand
  // in sorted order because the vectors are compared element by element.
  EXPECT_EQ(othersThan({}), (Names{"binary", "binary.hz", "empty", "empty.hz", "text", "text.hz"}));
  // English must pack to under two thirds of its size, here under 200000 bytes of 300000.
  EXPECT_LT(read("text.hz").size(), text.size() * 2 / 3);

  // With the originals in place -d would refuse to overwrite them, and the comparisons below would
  // read the originals instead of what was expanded.
  for (const std::string name : {"text", "empty", "binary"}) std::remove(path(name).c_str());
  r = huffz({"-d", "text.hz", "empty.hz", "binary.hz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_SAME_BYTES(read("text"), text);
  EXPECT_SAME_BYTES(read("empty"), "");
  EXPECT_SAME_BYTES(read("binary"), binary);
}

// The same text goes in by redirection, by name, as "-" and through a pipe. The first packed
// output is the reference that the other ways must match byte for byte.
TEST_F(HuffzTest, PipesAndStandardOutput) {
  const std::string text = english(200000, 3);
  write("text", text);
  // No name: standard input to standard output, both ways.
  RunResult packed = huffz({}, "text");
  ASSERT_EQ(packed.status, 0) << packed.err;
  // The packed output has to become a file before it can serve as standard input for the next run.
  write("piped.hz", packed.out);
  RunResult expanded = huffz({"-d"}, "piped.hz");
  EXPECT_EQ(expanded.status, 0) << expanded.err;
  EXPECT_SAME_BYTES(expanded.out, text);
  // "-" is standard input too; -c writes a named file's output to standard output.
  EXPECT_SAME_BYTES(huffz({"-"}, "text").out, packed.out);
  EXPECT_SAME_BYTES(huffz({"-c", "text"}).out, packed.out);
  EXPECT_SAME_BYTES(huffz({"-dc", "piped.hz"}).out, text);
  EXPECT_SAME_BYTES(huffz({"-d", "-"}, "piped.hz").out, text);
  // Standard input, held in a temporary, gets frames and fitted trees as a file does.
  EXPECT_NE(huffz({"-l", "piped.hz"}).out.find(" framed "), std::string::npos);
  // A pipe, which is held in a temporary.
  const RunResult fromPipe = run("huffz", {}, "cat text |", "/dev/stdin");
  EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
  EXPECT_SAME_BYTES(fromPipe.out, packed.out);
  // Only the two files written by the test itself may remain, whatever was held in temporaries
  // meanwhile.
  EXPECT_EQ(othersThan({}), (Names{"piped.hz", "text"}));
}

TEST_F(HuffzTest, EmptyInputsBothWays) {
  const RunResult packed = huffz({});
  EXPECT_EQ(packed.status, 0);
  // The smallest file, 19 bytes: four of magic, version 1, flags 0, eight bytes of length and four
  // of CRC-32, all zero because the CRC-32 of no bytes is 0, then a single byte after the 18-byte
  // header.
  EXPECT_EQ(packed.out, bytesOf({0x89, 'H', 'Z', 0x0A, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}));
  write("e.hz", packed.out);
  const RunResult expanded = huffz({"-d", "-c", "e.hz"});
  EXPECT_EQ(expanded.status, 0);
  EXPECT_EQ(expanded.out, "");
}

TEST_F(HuffzTest, OutputNamesAndRemovalOfTheInput) {
  const std::string text = english(50000, 4);
  write("text", text);
  // Naming the output also keeps text.hz from being made here, so that the --rm run further down
  // finds no file in its way.
  EXPECT_EQ(huffz({"-o", "named.pack", "text"}).status, 0);
  EXPECT_EQ(huffz({"-d", "-o", "back", "named.pack"}).status, 0);  // no .hz suffix needed with -o
  EXPECT_SAME_BYTES(read("back"), text);
  // --rm comes after -k and wins. The text.hz this makes is the input of the next expansion, and
  // with text gone that expansion has nothing to overwrite.
  EXPECT_EQ(huffz({"-k", "--rm", "text"}).status, 0);
  EXPECT_FALSE(exists("text"));
  EXPECT_EQ(huffz({"-d", "--rm", "text.hz"}).status, 0);
  EXPECT_FALSE(exists("text.hz"));
  EXPECT_SAME_BYTES(read("text"), text);
  // --rm leaves the input of -c alone.
  EXPECT_EQ(huffz({"-c", "--rm", "text"}).status, 0);
  EXPECT_TRUE(exists("text"));
}

TEST_F(HuffzTest, TheOutputTakesThePermissionsAndTimeOfTheInput) {
  write("text", english(10000, 5));
  // 0640 gives others no access, unlike the 0644 a new file commonly gets, so a match shows that
  // the mode was copied.
  ASSERT_EQ(chmod(path("text").c_str(), 0640), 0);
  // The first entry is the access time and the second the modification time. Both lie far in the
  // past, so an output that kept its own time of creation could not pass.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  // This has to follow the write of the file, which sets the modification time to the present.
  ASSERT_EQ(utimensat(AT_FDCWD, path("text").c_str(), times, 0), 0);
  ASSERT_EQ(huffz({"text"}).status, 0);
  struct stat packed {};
  ASSERT_EQ(stat(path("text.hz").c_str(), &packed), 0);
  // st_mode also holds the file type; the mask leaves the permission bits with set-user-ID,
  // set-group-ID and sticky.
  EXPECT_EQ(packed.st_mode & 07777, 0640u);
  EXPECT_EQ(packed.st_mtim.tv_sec, 1000000000);
}

// A command line that huffz must turn down, with its exact message and status; the folder must be
// the same afterwards.
struct Refusal {
  const char* what;
  std::vector<std::string> args;
  std::string err;
  // 1 for an error, 2 for a warning about an input that is passed over, and 0 for a file that
  // already has the suffix and is left as it is.
  int status;
};

// All the cases share one folder and run in turn, which works only because none of them may change
// it. A case that did would fail its own checks and could disturb those after it.
TEST_F(HuffzTest, EveryRefusalSaysWhyAndTouchesNothing) {
  write("text", "some text\n");
  // Stands in the way of packing text, and is not really packed, so the case that names it as
  // input shows that the suffix alone decides there.
  write("text.hz", "old packed file");
  write("plain", "plain");
  // Three bytes, fewer than the six of a tree file's header, so reading stops inside the header.
  write("short.tree", bytesOf({0x00, 0x02, 0x03}));
  write("notpacked.hz", "this was never packed");
  packedFile("plain.hz", "plain");
  ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
  const std::string tryHelp = "Try 'huffz --help' for more information.\n";
  // The two tree file cases carry -f because text.hz exists: without it the refusal to overwrite
  // could be what is reported. They also show that -f does not cost the old output when the tree
  // cannot be used.
  const std::vector<Refusal> refusals = {
      {"output exists", {"text"}, "huffz: text.hz: already exists; not overwritten (use -f to overwrite)\n", 1},
      {"expanded output exists", {"-d", "plain.hz"}, "huffz: plain: already exists; not overwritten (use -f to overwrite)\n", 1},
      {"-d without the suffix", {"-d", "plain"},
       "huffz: plain: warning: unknown suffix (not .hz), ignored; use -c or -o to expand it all the same\n", 2},
      {"-d on a file never packed", {"-d", "notpacked.hz"}, "huffz: notpacked.hz: not in .hz format\n", 1},
      {"-t on a file never packed", {"-t", "notpacked.hz"}, "huffz: notpacked.hz: not in .hz format\n", 1},
      {"packing a packed file", {"text.hz"}, "huffz: text.hz: already has the .hz suffix, left unchanged\n", 0},
      {"a missing file", {"missing"}, "huffz: missing: No such file or directory\n", 1},
      {"a folder", {"folder"}, "huffz: folder: warning: is a directory, ignored\n", 2},
      {"the output is the input", {"-o", "text", "text"}, "huffz: text: is the input itself; not overwritten\n", 1},
      {"-o with two inputs", {"-o", "x", "text", "plain"}, "huffz: -o names the output of a single input\n" + tryHelp, 1},
      {"-o and -c", {"-c", "-o", "x", "text"}, "huffz: -o and -c cannot be used together\n" + tryHelp, 1},
      {"an unknown option", {"-x", "text"}, "huffz: unknown option -x\n" + tryHelp, 1},
      {"an unknown long option", {"--fastest", "text"}, "huffz: unknown option --fastest\n" + tryHelp, 1},
      {"-T without a number", {"-T", "many", "text"},
       "huffz: -T takes a number of threads from 0 to 64, not 'many'\n" + tryHelp, 1},
      {"-T past the engine's most", {"-T65", "text"}, "huffz: -T takes a number of threads from 0 to 64, not '65'\n" + tryHelp, 1},
      {"-o without a name", {"text", "-o"}, "huffz: -o needs a value\n" + tryHelp, 1},
      {"--tree and --builtin", {"--tree", "t", "--builtin", "text"},
       "huffz: --tree and --builtin cannot be used together\n" + tryHelp, 1},
      {"a missing tree file", {"-f", "--tree", "missing.tree", "text"},
       "huffz: missing.tree: not a usable tree file: No such file or directory\n", 1},
      {"a tree file cut short", {"-f", "--tree", "short.tree", "text"},
       "huffz: short.tree: not a usable tree file: the file ends inside its header\n", 1},
  };
  // Taken once every file is in place, since each case is compared with it.
  const Names before = listing();
  for (const Refusal& refusal : refusals) {
    const RunResult r = huffz(refusal.args);
    EXPECT_EQ(r.err, refusal.err) << refusal.what;
    EXPECT_EQ(r.status, refusal.status) << refusal.what;
    EXPECT_EQ(listing(), before) << refusal.what;
    // The listing compares names only; an output overwritten in place would show in its contents
    // alone.
    EXPECT_SAME_BYTES(read("text.hz"), "old packed file") << refusal.what;
    EXPECT_SAME_BYTES(read("text"), "some text\n") << refusal.what;
  }
  // -f overwrites, and packs a packed file all the same.
  EXPECT_EQ(huffz({"-f", "text"}).status, 0);
  EXPECT_EQ(huffz({"-d", "-c", "text.hz"}).out, "some text\n");
  // The suffix that was enough to pass over this file above no longer counts, and a second one is
  // added.
  EXPECT_EQ(huffz({"-f", "text.hz"}).status, 0);
  EXPECT_TRUE(exists("text.hz.hz"));
}

// The missing file comes first, so a.hz can exist only if huffz went on after the failure. The
// status still reports the failure although the last file went well.
TEST_F(HuffzTest, OneFailedFileDoesNotStopTheOthers) {
  write("a", english(20000, 6));
  const RunResult r = huffz({"missing", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "huffz: missing: No such file or directory\n");
  EXPECT_TRUE(exists("a.hz"));
}

TEST_F(HuffzTest, WriteFailuresAreReported) {
  // /dev/full accepts being opened and fails each write with "No space left on device", which
  // gives a full disk without filling one. Not every system has it.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  packedFile("text.hz", english(300000, 16));
  write("text", english(300000, 16));
  // -f is needed because the output already exists. Both directions are tried, as packing and
  // expanding must each notice the failed write.
  for (const Names& args : {Names{"-f", "-o", "/dev/full", "text"}, Names{"-d", "-f", "-o", "/dev/full", "text.hz"}}) {
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 1) << args[0];
    // The message names the output, where the fault is, and not the input.
    EXPECT_EQ(r.err, "huffz: /dev/full: write failed: No space left on device\n") << args[0];
  }
}

TEST_F(HuffzTest, TerminalsAreRefusedCompressedData) {
  // Tests run with their streams redirected, so script(1) is needed to run huffz with a
  // pseudo-terminal as its input and output.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  write("text", "text\n");
  const std::string huffz = shellQuote(std::string(HUFF_BINARY_DIR) + "/huffz");
  // With -c script runs the command, and with -e it returns the command's status instead of its
  // own. Its record goes to /dev/null, and what the terminal showed is collected in .terminal. The
  // command is quoted twice over: once as a word for script, and inside it the path of huffz.
  const auto onTerminal = [&](const std::string& command) {
    const std::string line = "cd " + shellQuote(dir_) + " && script -qec " + shellQuote(command) +
                             " /dev/null >.terminal 2>&1 </dev/null";
    const int raw = std::system(line.c_str());
    return std::make_pair(WEXITSTATUS(raw), read(".terminal"));
  };
  auto [status, shown] = onTerminal(huffz + " -c text");
  EXPECT_EQ(status, 1);
  // Searched for rather than compared whole, as a terminal turns each newline into a carriage
  // return and a newline.
  EXPECT_NE(shown.find("huffz: compressed data not written to a terminal (use -f to force)"), std::string::npos);
  std::tie(status, shown) = onTerminal(huffz + " -d");
  EXPECT_EQ(status, 1);
  EXPECT_NE(shown.find("huffz: compressed data not read from a terminal (use -f to force)"), std::string::npos);
}

TEST_F(HuffzTest, VerboseLinesShowAnOutputLargerThanItsInput) {
  const std::string text = english(100000, 7);
  write("text", text);
  const RunResult r = huffz({"-v", "text"});
  EXPECT_EQ(r.status, 0);
  const std::size_t packed = read("text.hz").size();
  // The space saved, as gzip -v says it.
  char percent[16];
  // The program's own figure is worked out again from the size on disk: a file of 60000 bytes for
  // 100000 would give 40.0%.
  std::snprintf(percent, sizeof percent, "%.1f%%", 100.0 - 100.0 * static_cast<double>(packed) / 100000.0);
  EXPECT_EQ(r.err, "text: 100000 -> " + std::to_string(packed) + " (" + percent + " saved)\n");
  const RunResult back = huffz({"-d", "-v", "-o", "back", "text.hz"});
  // Expanding reports the two sizes with no percentage.
  EXPECT_EQ(back.err, "text.hz: " + std::to_string(packed) + " -> 100000\n");

  // Noise packs larger than it is: no fault, as in gzip and zstd, and -v shows it.
  write("noise", randomBytes(20000));
  const RunResult noise = huffz({"noise"});
  EXPECT_EQ(noise.status, 0);
  EXPECT_EQ(noise.err, "");
  const std::size_t grown = read("noise.hz").size();
  ASSERT_GT(grown, 20000u);
  // Growth gives a negative saving: 20100 bytes for 20000 would be -0.5%. The check of the first
  // character makes sure that the sign is there.
  std::snprintf(percent, sizeof percent, "%.1f%%", 100.0 - 100.0 * static_cast<double>(grown) / 20000.0);
  EXPECT_EQ(percent[0], '-');
  // noise.hz exists from the run before, hence -f. The size read then is expected again, so
  // packing the same input twice must give the same length.
  EXPECT_EQ(huffz({"-v", "-f", "noise"}).err,
            "noise: 20000 -> " + std::to_string(grown) + " (" + percent + " saved)\n");
  EXPECT_EQ(huffz({"-d", "-c", "noise.hz"}).out, read("noise"));
}

// The built-in tree makes the smallest file of a tiny text.
TEST_F(HuffzTest, ATinyTextTakesTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  packedFile("chosen.hz", "tiny");
  packedFile("builtin.hz", "tiny", {"--builtin"});
  // Nothing tells huffz which tree to use for chosen.hz, so equal bytes mean that it picked the
  // built-in one by itself.
  EXPECT_SAME_BYTES(read("chosen.hz"), read("builtin.hz"));
}

// The ratio is gzip -l's: the space saved.
TEST_F(HuffzTest, ListShowsSizesRatioAndTree) {
  packedFile("small.hz", "tiny", {"--builtin"});
  packedFile("large.hz", english(400000, 8), {"--one-tree"});
  packedFile("builtin.hz", english(400000, 8), {"--builtin"});
  packedFile("framed.hz", english(400000, 8));
  const std::size_t small = read("small.hz").size();
  const std::size_t large = read("large.hz").size();
  const std::size_t builtin = read("builtin.hz").size();
  const std::size_t framed = read("framed.hz").size();
  // Builds a row as huffz -l prints it, so the column widths here must follow the program's. For
  // 250000 bytes packed from 400000 the ratio column reads 37.5%.
  const auto line = [](std::size_t packed, std::size_t original, const char* tree, const char* name) {
    char text[200];
    std::snprintf(text, sizeof text, "%12zu %12zu %6.1f%%  %-8s %s\n", packed, original,
                  100.0 - 100.0 * static_cast<double>(packed) / static_cast<double>(original), tree, name);
    return std::string(text);
  };
  // The total row takes its ratio from the summed sizes, not from the average of the rows: 4 + 3 *
  // 400000 = 1200004 bytes of text. Its tree column is blank but keeps its width.
  const std::string expected = "      packed     original   ratio  tree     name\n" +
                               line(small, 4, "builtin", "small.hz") + line(large, 400000, "fitted", "large.hz") +
                               line(builtin, 400000, "builtin", "builtin.hz") +
                               line(framed, 400000, "framed", "framed.hz") +
                               line(small + large + builtin + framed, 1200004, "", "(total)");
  const RunResult r = huffz({"-l", "small.hz", "large.hz", "builtin.hz", "framed.hz"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  // The same text in three ways: a tree fitted to it beats the built-in one, and frames beat a
  // single fitted tree.
  EXPECT_LT(large, builtin);
  EXPECT_LT(framed, large);

  write("bad.hz", "nothing");
  // The bad file is named first, so the row for small.hz shows that listing goes on after an
  // error.
  const RunResult bad = huffz({"-l", "bad.hz", "small.hz"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "huffz: bad.hz: not in .hz format\n");
  EXPECT_NE(bad.out.find("small.hz"), std::string::npos);
}

TEST_F(HuffzTest, TestChecksAndWritesNothing) {
  packedFile("good.hz", english(80000, 9));
  RunResult r = huffz({"-t", "good.hz"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  // good.hz is given both by name and as standard input; the name is the one reported.
  r = huffz({"-tv", "good.hz"}, "good.hz");
  EXPECT_EQ(r.err, "good.hz: OK\n");
  EXPECT_EQ(huffz({"-t"}, "good.hz").status, 0);
  // Testing expands the file to check it, yet no file named good may be left.
  EXPECT_EQ(othersThan({}), (Names{"good.hz"}));
}

TEST_F(HuffzTest, DamagedFilesGiveAMessageStatusOneAndNoOutput) {
  const std::string text = english(400000, 10);
  // --one-tree fixes the layout that the offsets below count on: magic at 0, version at 4, flags
  // at 5, length at 6 to 13 with the lowest byte first, CRC-32 at 14 to 17, and the tree from 18.
  packedFile("good.hz", text, {"--one-tree"});
  const std::string good = read("good.hz");
  const std::string damaged = "huffz: bad.hz: damaged: ";
  // The low bit of the length at 6 turns 400000 into 400001, while a 1 at 13 adds 2^56, so a tiny
  // and a huge error get the same answer. The tree's node count is two bytes, low byte first, from
  // 18; 0x7F at 19 makes it at least 32512, far above 512.
  const std::vector<Damage> damages = {
      {"magic", 1, 'h', "huffz: bad.hz: not in .hz format\n"},
      {"version", 4, 5, "huffz: bad.hz: unknown .hz version 5 (versions 1 to 4 are read)\n"},
      {"flags", 5, 0x08, damaged + "unknown flags 8 in the header\n"},
      {"length", 6, -1, damaged + "it expands to another length than its header says\n"},
      {"length, top byte", 13, 1, damaged + "it expands to another length than its header says\n"},
      {"CRC-32", 14, -1, damaged + "the CRC-32 of what it expands to is not the one it was packed with\n"},
      {"tree count", 19, 0x7F, damaged + "the tree in the header is not sound (its node count is above 512)\n"},
      {"the stream", good.size() / 2, -1, damaged + "the CRC-32 of what it expands to is not the one it was packed with\n"},
  };
  expectRefused(good, damages, text.size());
}

TEST_F(HuffzTest, FilesCutShortGiveAMessageStatusOneAndNoOutput) {
  packedFile("good.hz", english(400000, 11), {"--one-tree"});
  const std::string good = read("good.hz");
  const std::string cut = "huffz: cut.hz: damaged: the file is cut short\n";
  const std::string shorter = "huffz: cut.hz: damaged: it expands to another length than its header says\n";
  // The cuts fall at the edges of the layout: nothing at all, the magic alone, inside the length,
  // the header alone, inside the tree, the tree complete (18 + 2566 = 2584), and one byte of the
  // stream. From the middle of the stream on, the text falls short of its stated length, which is
  // a different message.
  const std::vector<std::pair<std::size_t, std::string>> cuts = {
      {0, "huffz: cut.hz: not in .hz format\n"}, {4, cut}, {10, cut}, {18, cut}, {2000, cut}, {2584, cut},
      {2585, cut}, {good.size() / 2, shorter}, {good.size() - 1, shorter}};
  for (const auto& [length, err] : cuts) {
    write("cut.hz", good.substr(0, length));
    const RunResult r = huffz({"-d", "cut.hz"});
    EXPECT_EQ(r.err, err) << "cut at " << length;
    EXPECT_EQ(r.status, 1) << "cut at " << length;
    EXPECT_EQ(othersThan({}), (Names{"cut.hz", "good.hz"})) << "cut at " << length;
  }
}

// Takes .hz files apart at fixed offsets and gives the pieces to the huff program, which holds the
// two programs to one stream format and one tree file format.
TEST_F(HuffzTest, TheStreamPartExpandsWithHuff) {
  const std::string text = english(400000, 12);
  packedFile("builtin.hz", text, {"--builtin"});
  packedFile("fitted.hz", text, {"--one-tree"});
  // A file packed with the built-in tree carries no tree, so its stream starts right after the
  // 18-byte header.
  write("builtin.huf", read("builtin.hz").substr(18));
  // A tree is 2566 bytes: a header of 6 and 512 nodes of 5 bytes each.
  write("fitted.tree", read("fitted.hz").substr(18, 2566));
  write("fitted.huf", read("fitted.hz").substr(18 + 2566));
  // huff takes the name of its output before that of its input.
  EXPECT_EQ(huff({"b.txt", "builtin.huf", "", "x"}).status, 0);
  EXPECT_SAME_BYTES(read("b.txt"), text);
  EXPECT_EQ(huff({"f.txt", "fitted.huf", "fitted.tree", "x"}).status, 0);
  EXPECT_SAME_BYTES(read("f.txt"), text);
}

TEST_F(HuffzTest, ATreeFileWithoutALeafForAByteOfTheTextIsRefused) {
  write("eight-bit", "text\xFF");
  // After the header come three nodes of five bytes: a byte value and two 16-bit child indexes,
  // low byte first. Node 0 is the top and leads to nodes 1 and 2, the leaves for 't' and 'e',
  // whose indexes are 0xFFFF.
  const std::string twoLeaves = bytesOf({0x00, 0x02, 0x03, 0x00, 0x00, 0x00,  // count 512, firstFreeNode 3, topNode 0
                                         ' ', 1, 0, 2, 0, 't', 0xFF, 0xFF, 0xFF, 0xFF, 'e', 0xFF, 0xFF, 0xFF, 0xFF});
  // The file needs its full 2566 bytes, or it would be refused as cut short before its codes are
  // looked at.
  write("two.tree", twoLeaves + std::string(2566 - twoLeaves.size(), '\xFF'));
  const RunResult r = huffz({"--tree", "two.tree", "eight-bit"});
  EXPECT_EQ(r.status, 1);
  // Byte 120 is 'x'. The 0xFF at the end of the text has no leaf either, but only one byte is
  // reported.
  EXPECT_EQ(r.err, "huffz: eight-bit: byte 120 has no code in the tree file two.tree\n");
  EXPECT_FALSE(exists("eight-bit.hz"));
}

TEST_F(HuffzTest, ThreadCountsAreAcceptedAndChangeNothing) {
  // Several frames of a MiB and several trees, so that the threads have frames to share.
  const std::string text = english(1500000, 15) + randomBytes(300000) + english(900000, 16);
  write("text", text);
  // The output on one thread is the reference; any other number must give the same bytes, so that
  // a packed file does not depend on the machine that made it.
  const std::string one = huffz({"-c", "-T1", "text"}).out;
  // Covers the three ways of giving the number: as a word of its own, joined to -T, and after
  // --threads=. 64 is the most that is accepted.
  for (const Names& args : {Names{"-c", "-T", "0", "text"}, Names{"-c", "-T2", "text"}, Names{"-c", "--threads=4", "text"},
                            Names{"-c", "-T64", "text"}}) {
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_SAME_BYTES(r.out, one);
  }
  write("text.hz", one);
  for (const char* threads : {"-T1", "-T3", "-T0"}) {
    const RunResult back = huffz({"-dc", threads, "text.hz"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_SAME_BYTES(back.out, text) << threads;
  }
}

TEST_F(HuffzTest, FramesFollowTheTextAndPackSmallerThanOneTree) {
  // Noise between two stretches of English is hard on a single tree, which has to serve both,
  // while frames can each have their own.
  const std::string text = english(400000, 17) + randomBytes(200000) + english(300000, 18);
  write("text", text);
  ASSERT_EQ(huffz({"-k", "text"}).status, 0);
  ASSERT_EQ(huffz({"--one-tree", "-o", "one.hz", "text"}).status, 0);
  const std::string framed = read("text.hz");
  EXPECT_EQ(framed[4], 4);  // the version of a file of frames
  // Frames must win by more than 10000 bytes, so a difference of a few header bytes is not enough.
  EXPECT_LT(framed.size() + 10000, read("one.hz").size());
  EXPECT_NE(huffz({"-l", "text.hz"}).out.find(" framed "), std::string::npos);
  // The expansion below writes to this name and would be refused if it were taken.
  std::remove(path("text").c_str());
  EXPECT_EQ(huffz({"-d", "text.hz"}).status, 0);
  EXPECT_SAME_BYTES(read("text"), text);
  EXPECT_EQ(huffz({"--one-tree", "--builtin", "text"}).err,
            "huffz: --one-tree and --builtin cannot be used together\nTry 'huffz --help' for more information.\n");
}

TEST_F(HuffzTest, DamagedFramesGiveAMessageStatusOneAndNoOutput) {
  packedFile("good.hz", english(200000, 19));
  const std::string good = read("good.hz");
  ASSERT_EQ(good[4], 4);
  // The first frame: its kind, its length in three bytes, its model's bytes in two and then its model, whose
  // first byte says how many trees it has.
  const std::size_t frame = 14;
  const std::string damaged = "huffz: bad.hz: damaged: ";
  // Version and flags keep the offsets 4 and 5 that they have in version 1. Kind 2 is sound in
  // itself, but the first frame has no model before it to take.
  const std::vector<Damage> damages = {
      {"frame kind", frame, 7, damaged + "frame 1 is not sound (its tree kind is unknown)\n"},
      {"first frame takes the model before", frame, 2,
       damaged + "frame 1 is not sound (it takes the model of the frame before, which has none)\n"},
      {"the model", frame + 6, 0x3F, damaged + "frame 1 is not sound (its model is not sound)\n"},
      {"flags", 5, 1, damaged + "unknown flags 1 in the header\n"},
      {"version", 4, 9, "huffz: bad.hz: unknown .hz version 9 (versions 1 to 4 are read)\n"},
  };
  expectRefused(good, damages, 200000);
  write("cut.hz", good.substr(0, good.size() / 2));
  const RunResult cut = huffz({"-d", "cut.hz"});
  // Half a framed file is reported as cut short, where half a version-1 file is reported as
  // expanding to another length.
  EXPECT_EQ(cut.err, "huffz: cut.hz: damaged: the file is cut short\n");
  EXPECT_EQ(cut.status, 1);
  EXPECT_FALSE(exists("cut"));
}

// Read from the source tree, not from the test's folder. A file that cannot be opened gives an
// empty string and no error, which is why expectVersionOneFile checks the text before it uses it.
std::string fixture(const std::string& name) {
  std::ifstream file(std::string(HUFF_SOURCE_DIR) + "/tests/cli/fixtures/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The fixtures were made by the huffz of version-1 files only, with a fitted
// tree and with the built-in tree.  They still expand, and the version-1
// writers are kept, byte for byte.
void HuffzTest::expectVersionOneFile(const std::string& name, const std::string& treeOption) {
  const std::string text = fixture("v1.txt");
  ASSERT_FALSE(text.empty());
  const std::string file = fixture(name);
  // Makes sure that the stored file really is version 1, so that replacing a fixture with a newer
  // file cannot quietly empty the test of its meaning.
  ASSERT_EQ(file[4], 1) << name;
  write(name, file);
  const RunResult r = huffz({"-dc", name});
  EXPECT_EQ(r.status, 0) << name << ": " << r.err;
  EXPECT_SAME_BYTES(r.out, text) << name;
  write("v1.txt", text);
  // The other direction: packing the text again with treeOption must reproduce the stored file
  // exactly.
  EXPECT_SAME_BYTES(huffz({"-c", treeOption, "v1.txt"}).out, file) << name;
}

TEST_F(HuffzTest, VersionOneFilesWithAFittedTreeStillExpand) { expectVersionOneFile("v1-fitted.hz", "--one-tree"); }

TEST_F(HuffzTest, VersionOneFilesWithTheBuiltinTreeStillExpand) {
  // A file packed with the built-in tree does not contain it, so the fixture can be expanded only
  // by a huffz that has the same tree built in.
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  expectVersionOneFile("v1-builtin.hz", "--builtin");
}

TEST_F(HuffzTest, HelpAndVersion) {
  const RunResult help = huffz({"--help"});
  EXPECT_EQ(help.status, 0);
  // Only the first line is fixed here; the rest of the help may change without touching this test.
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "usage: huffz [OPTION]... [FILE]...");
  EXPECT_EQ(huffz({"-h"}).out, help.out);
  const RunResult version = huffz({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("huffz ") + HUFF_VERSION + "\n");
}

}  // namespace
