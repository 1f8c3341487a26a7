// huff's outputs are the files it names: a file with other hard links keeps
// them, a file in a folder the user cannot write into is rewritten in place,
// a file that its open for writing would refuse is refused, and an expansion
// looks at its packed file before it prepares the text.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "cli/cli_fixture.h"
#include "support/same_bytes.h"

namespace {

struct stat statusOf(const std::string& name) {
  struct stat status {};
  EXPECT_EQ(stat(name.c_str(), &status), 0) << name;
  return status;
}

class OutputsTest : public CliTest {};

// Every output of every mode, written over a file with another hard link: the
// link sees the new content, the file stays the same file, and a run that
// fails before its end leaves both links as they were.
TEST_F(OutputsTest, HardLinkedOutputsKeepTheirLinks) {
  const std::string text = letterText(200000, 1);
  write("t", text);
  ASSERT_EQ(huff({"t", "p"}).status, 0);
  const std::string packed = read("p");
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string output;
    std::string expected;  // empty: whatever generate mode writes
  } cases[] = {
      {"packed file", {"t", "out"}, "out", packed},
      {"text", {"out", "p", "", "x"}, "out", text},
      {"tree file of generate mode", {"t", "p2", "out", "g"}, "out", ""},
      {"packed file of generate mode", {"t", "out", "g.tree", "g"}, "out", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path("out").c_str());
    std::remove(path("link").c_str());
    write("out", "earlier");
    ASSERT_EQ(link(path("out").c_str(), path("link").c_str()), 0);
    const ino_t inode = statusOf(path("out")).st_ino;

    const RunResult cut = run("huff", c.args, "ulimit -f 8;");
    EXPECT_EQ(cut.status, 128 + SIGXFSZ) << cut.err;
    EXPECT_SAME_BYTES(read("out"), "earlier");
    EXPECT_SAME_BYTES(read("link"), "earlier");

    const RunResult r = huff(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(statusOf(path("out")).st_ino, inode);
    EXPECT_EQ(statusOf(path("out")).st_nlink, 2u);
    EXPECT_NE(read("out"), "earlier");
    EXPECT_SAME_BYTES(read("link"), read("out"));
    if (!c.expected.empty()) {
      EXPECT_SAME_BYTES(read("out"), c.expected);
    }
  }
  for (const std::string& name : listing()) EXPECT_NE(name.rfind(".huff-", 0), 0u) << "left behind: " << name;
}

// nobody's packed file and text in a folder that nobody cannot write into: no
// temporary can be made beside them, so they are rewritten in place; a file
// that nobody may not write, or a new name there, is refused and untouched.
TEST_F(OutputsTest, AFileInAFolderThatCannotBeWrittenIsRewrittenInPlace) {
  const OtherUserFolder nobody({"huff", "huffz"});
  if (!nobody.unavailable().empty()) GTEST_SKIP() << nobody.unavailable();
  const std::string text = letterText(100000, 2);
  testsupport::writeText(nobody.path("t"), text);
  for (const char* name : {"p.huf", "back", "roots.huf"}) testsupport::writeText(nobody.path(name), "earlier");
  ASSERT_EQ(chown(nobody.path("p.huf").c_str(), nobody.uid, nobody.gid), 0);
  ASSERT_EQ(chown(nobody.path("back").c_str(), nobody.uid, nobody.gid), 0);
  const ino_t inode = statusOf(nobody.path("p.huf")).st_ino;
  const std::string huffCopy = shellQuote(nobody.program("huff"));

  RunResult r = shell(nobody.asUser(huffCopy + " t p.huf"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(statusOf(nobody.path("p.huf")).st_ino, inode);
  r = shell(nobody.asUser(huffCopy + " back p.huf '' x"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testsupport::readText(nobody.path("back")), text);

  const struct {
    std::string command;
    std::string err;
  } refused[] = {
      {huffCopy + " t roots.huf", "compress open fail: Permission denied\n"},
      {huffCopy + " t new.huf", "compress open fail: Permission denied\n"},
      {huffCopy + " roots.huf p.huf '' x", "text create fail roots.huf: Permission denied\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.command);
    r = shell(nobody.asUser(c.command));
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(testsupport::readText(nobody.path("roots.huf")), "earlier");
    EXPECT_FALSE(testsupport::exists(nobody.path("new.huf")));
  }
}

// Every output that nobody may not write, in a folder that nobody may: the
// rename could replace it, but the file named is the file rewritten, and its
// open for writing would fail, so the run refuses it at the start and leaves
// it as it was.  Generate mode's tree file is not saved, and the compression
// that follows takes the tree file that is there.
TEST_F(OutputsTest, AWriteProtectedOutputIsRefusedAndKept) {
  const OtherUserFolder nobody({"huff"});
  if (!nobody.unavailable().empty()) GTEST_SKIP() << nobody.unavailable();
  const std::string work = nobody.ownedFolder("work");
  ASSERT_FALSE(work.empty());
  const std::string huffCopy = shellQuote(nobody.program("huff"));
  const std::string text = letterText(20000, 3);
  ASSERT_TRUE(testsupport::writeText(work + "/t", text));
  const RunResult made = shell(nobody.asUser("cd work && " + huffCopy + " t p.huf && " + huffCopy + " t g.huf g.tree g"));
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string packed = testsupport::readText(work + "/p.huf");
  const std::string tree = testsupport::readText(work + "/g.tree");
  const std::string packedWithTree = testsupport::readText(work + "/g.huf");

  const std::string denied = "Permission denied\n";
  const struct {
    const char* what;
    std::string protect;  // the file made write-protected, holding what it held
    std::string arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"packed file", "o.huf", "t o.huf", 10, fixedLines(), "compress open fail: " + denied},
      {"text", "back", "back p.huf '' x", 10, fixedLines(">x<\n"), "text create fail back: " + denied},
      {"tree file", "g.tree", "t g2.huf g.tree g", 0, fixedLines(">g<\n") + "mySaved tree FAILED\n",
       "can't open file: " + denied},
      {"packed file of generate mode", "o.huf", "t o.huf new.tree g", 10, fixedLines(">g<\n") + "Saved tree\n",
       "compress open fail: " + denied +
           "tree file new.tree left as it was: it is saved only together with its packed file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string earlier = c.protect == "g.tree" ? tree : "earlier";
    ASSERT_TRUE(testsupport::writeText(work + "/" + c.protect, earlier));
    ASSERT_EQ(chown((work + "/" + c.protect).c_str(), nobody.uid, nobody.gid), 0);
    ASSERT_EQ(chmod((work + "/" + c.protect).c_str(), 0444), 0);
    const RunResult r = shell(nobody.asUser("cd work && " + huffCopy + " " + c.arguments));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(testsupport::readText(work + "/" + c.protect), earlier);
    EXPECT_EQ(statusOf(work + "/" + c.protect).st_mode & 07777, 0444u);
    EXPECT_FALSE(testsupport::exists(work + "/new.tree"));
    EXPECT_TRUE(std::filesystem::remove(work + "/" + c.protect));
  }
  // The packed file of the refused tree's run is made with the tree file that stayed.
  EXPECT_EQ(testsupport::readText(work + "/g2.huf"), packedWithTree);
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    EXPECT_NE(entry.path().filename().string().rfind(".huff-", 0), 0u) << "left behind: " << entry.path();
  }
  EXPECT_EQ(testsupport::readText(work + "/p.huf"), packed);
}

// Root may write a write-protected file, and so rewrites it, as its open for
// writing would; an immutable or append-only file no one may rewrite, root
// included, and it is refused before anything is written.
TEST_F(OutputsTest, RootRewritesWhatItsOpenWouldAndNoMore) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, whose rights are under test";
  write("t", letterText(20000, 4));
  ASSERT_EQ(huff({"t", "p.huf"}).status, 0);
  write("o.huf", "earlier");
  ASSERT_EQ(chmod(path("o.huf").c_str(), 0444), 0);
  const RunResult protectedFile = huff({"t", "o.huf"});
  EXPECT_EQ(protectedFile.status, 0) << protectedFile.err;
  EXPECT_SAME_BYTES(read("o.huf"), read("p.huf"));
  EXPECT_EQ(statusOf(path("o.huf")).st_mode & 07777, 0444u);

  // The attributes are taken off again whatever the test does, or the scratch folder would stay.
  struct Attributes {
    std::string names;
    ~Attributes() {
      if (!names.empty()) [[maybe_unused]] const int ignored = std::system(("chattr -i -a " + names + " 2>/dev/null").c_str());
    }
  } attributes;
  const struct {
    const char* name;
    const char* attribute;
  } kept[] = {{"immutable.huf", "+i"}, {"append-only.huf", "+a"}};
  for (const auto& c : kept) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    write(name, "earlier");
    attributes.names += ' ';
    attributes.names += shellQuote(path(name));
    if (shell(std::string("chattr ") + c.attribute + ' ' + shellQuote(name) + " 2>&1").status != 0) {
      std::cout << "skipped: chattr " << c.attribute << " is not supported here\n";
      continue;
    }
    const RunResult r = huff({"t", name});
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "compress open fail: Operation not permitted\n");
    EXPECT_SAME_BYTES(read(name), "earlier");
  }
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// Expansion opens the packed file first: when both it and the text's folder
// are missing, the packed file's failure is the one reported, and a packed
// file that opens reports the text's.
TEST_F(OutputsTest, ExpansionOpensThePackedFileBeforeItPreparesTheText) {
  write("t", "the");
  ASSERT_EQ(huff({"t", "good.huf"}).status, 0);
  write("short.huf", std::string(1, '\x05'));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"no/t.txt", "none.huf", "", "x"}, "bit open fail: No such file or directory\n"},
      {{"no/t.txt", "short.huf", "", "x"}, "bit open fail: the packed file is shorter than 2 bytes\n"},
      {{"no/t.txt", "good.huf", "", "x"}, "text create fail no/t.txt: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const RunResult r = huff(c.args);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
