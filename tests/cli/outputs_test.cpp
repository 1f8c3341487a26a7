// huff's outputs are the files it names: a file with other hard links keeps
// them, a file in a folder the user cannot write into is rewritten in place,
// and an expansion looks at its packed file before it prepares the text.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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
