// encodeFile and decodeFile: the program's files, and its refusals with its
// words, every output complete or absent.
#include <gtest/gtest.h>

#include <unistd.h>

#include "api/api_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

class FilesTest : public CliTest {};

TEST_F(FilesTest, WritesTheProgramsFiles) {
  const Bytes text = testtext::englishLikeText(300000, 9);
  write("text", textOf(text));
  ASSERT_EQ(huff({"text", "g.huf", "g.tree", "g"}).status, 0);
  ASSERT_EQ(huff({"text", "builtin.huf"}).status, 0);
  const huff::Tree fitted = huff::Tree::load(path("g.tree"));

  huff::encodeFile(path("text"), path("api.huf"), fitted);
  EXPECT_SAME_BYTES(read("api.huf"), read("g.huf"));
  huff::encodeFile(path("text"), path("api-builtin.huf"), huff::Tree::builtin());
  EXPECT_SAME_BYTES(read("api-builtin.huf"), read("builtin.huf"));
  huff::decodeFile(path("api.huf"), path("back"), fitted);
  EXPECT_SAME_BYTES(read("back"), textOf(text));
}

// The deprecated first names are the same calls, for programs built against them.
TEST_F(FilesTest, TheFirstNamesAreTheSameCalls) {
  write("text", "the first names");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  huff::compressFile(path("text"), path("old.huf"), huff::Tree::builtin());
  huff::expandFile(path("old.huf"), path("old.back"), huff::Tree::builtin());
#pragma GCC diagnostic pop
  huff::encodeFile(path("text"), path("new.huf"), huff::Tree::builtin());
  EXPECT_SAME_BYTES(read("old.huf"), read("new.huf"));
  EXPECT_EQ(read("old.back"), "the first names");
}

// Each failure: the program's line on standard error, nothing written, and an
// earlier file of the output's name left as it was.
TEST_F(FilesTest, FailsAsTheProgramFails) {
  write("text", "the text");
  write("short.huf", std::string(1, '\x05'));  // one byte, and not the empty stream
  write("kept", "earlier");
  write("three.tree", threeLeafTreeFile());
  ASSERT_EQ(link(path("text").c_str(), path("text-link").c_str()), 0);
  const huff::Tree three = huff::Tree::load(path("three.tree"));
  const huff::Tree builtin = huff::Tree::builtin();
  const struct {
    std::vector<std::string> args;  // of huff
    bool compressing;
    const huff::Tree* tree;
  } cases[] = {
      {{"missing", "kept"}, true, &builtin},
      {{"text", "kept", "three.tree"}, true, &three},
      {{"text", "text-link"}, true, &builtin},
      {{"text", "text"}, true, &builtin},
      {{"kept", "short.huf", "", "x"}, false, &builtin},
      {{"kept", "missing.huf", "", "x"}, false, &builtin},
      {{"text", "text-link", "", "x"}, false, &builtin},
  };
  for (const auto& c : cases) {
    const std::string text = path(c.args[0]);
    const std::string packed = path(c.args[1]);
    std::vector<std::string> args{text, packed};
    if (c.args.size() > 2) args.push_back(c.args[2].empty() ? "" : path(c.args[2]));
    if (c.args.size() > 3) args.push_back(c.args[3]);
    const RunResult run = huff(args);
    ASSERT_EQ(run.status, 10) << c.args[0] << " " << c.args[1];
    const std::string what = errorOf([&] {
      if (c.compressing) {
        huff::encodeFile(text, packed, *c.tree);
      } else {
        huff::decodeFile(packed, text, *c.tree);
      }
    });
    EXPECT_EQ(what + "\n", run.err) << c.args[0] << " " << c.args[1];
    EXPECT_SAME_BYTES(read("kept"), "earlier");
  }
  EXPECT_EQ(listing().size(), 5u);  // no temporary left behind
}

}  // namespace
