// Tree files (both families, their checked wrappers, damaged and short files,
// failed saves) and the two tree dumps.
#include "arraytree/treefile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "programs/huff/treereport.h"
#include "support/treefiles.h"
#include "tree_fixtures.h"

using namespace huff;

using treetest::ScratchFolder;

namespace {

using Bytes = std::vector<unsigned char>;
using Load = int (*)(arrayTree*, const char*);
using Save = int (*)(const arrayTree*, const char*);

// Runs four loads and four saves of the tree file through the same cases, then checks the text of
// the two dumps. The tables of named function pointers drive the loops, so every variant must give
// the same bytes, return values and untouched records; only the message for a missing file differs
// between load families. A file is a six-byte header (node count, firstFreeNode, topNode) and five
// bytes per node (Node, Left, Right). Most load cases start from patternedTree, where a stray
// write shows.
struct Named {
  const char* name;
  Load load;
};
const Named loads[] = {{"Load", arrayTreeLoad},
                       {"LoadDirect", arrayTreeLoadDirect},
                       {"LoadChecked", arrayTreeLoadChecked},
                       {"LoadDirectChecked", arrayTreeLoadDirectChecked}};
// The name goes into the failure messages and, in the round trip, into the file name, so it must
// differ from entry to entry.
struct NamedSave {
  const char* name;
  Save save;
};
const NamedSave saves[] = {{"Save", arrayTreeSave},
                           {"SaveDirect", arrayTreeSaveDirect},
                           {"SaveChecked", arrayTreeSaveChecked},
                           {"SaveDirectChecked", arrayTreeSaveDirectChecked}};

// Stream buffer iterators take the bytes as they are, where formatted reading would skip those
// that look like white space. A file that cannot be opened gives an empty result.
Bytes readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is closed when the function returns, so the whole file is on hand for the load that
// follows.
void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A tree file with the given header and `entries` node entries: node k holds
// the byte k + 1, Left 2k and Right 2k + 1.
Bytes treeFile(int count, int firstFree, int top, int entries) {
  // count only goes into the header and entries alone decides how many nodes follow, so a file can
  // announce more or fewer than it holds.
  std::vector<testsupport::TreeFileEntry> nodes;
  for (int k = 0; k < entries; ++k) nodes.push_back({2 * k, k + 1, 2 * k + 1});
  const std::string bytes = testsupport::treeFileBytes(count, firstFree, top, nodes);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

TEST(ByteOrder, HostIsLittleEndian) { EXPECT_EQ(byteOrder(), 'l'); }

TEST(TreeFile, EverySaveAndEveryLoadRoundTrip) {
  ScratchFolder scratch;
  // The pattern has negative and positive links and node bytes above 127, so lost signs or swapped
  // members would show.
  const arrayTree original = treetest::patternedTree();  // free nodes' bytes and links included
  for (const NamedSave& save : saves) {
    const std::string path = scratch.path(std::string(save.name) + ".tree");
    ASSERT_EQ(save.save(&original, path.c_str()), 1) << save.name;
    EXPECT_EQ(readBytes(path).size(), static_cast<std::size_t>(TREE_FILE_BYTES));
    for (const Named& load : loads) {
      // The '?' bytes and the fresh links differ from the pattern, so a load that returns 1
      // without filling the record fails the comparison.
      arrayTree loaded = treetest::freshTree('?');
      ASSERT_EQ(load.load(&loaded, path.c_str()), 1) << save.name << " / " << load.name;
      EXPECT_SAME_TREE(loaded, original) << save.name << " / " << load.name;
    }
  }
  // Each save wrote its own file name, so four entries are the four trees and a fifth would be a
  // leftover.
  EXPECT_EQ(scratch.entries().size(), 4U) << "no temporary is left behind";
}

TEST(TreeFile, FreshTreeBytes) {
  ScratchFolder scratch;
  const arrayTree tree = treetest::freshTree(0x5A);
  for (const NamedSave& save : saves) {
    const std::string path = scratch.path("fresh.tree");
    ASSERT_EQ(save.save(&tree, path.c_str()), 1);
    const Bytes bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 2566U);
    // The count 512 is 0x0200, stored as 00 02; then firstFreeNode 0 and topNode -1, which is FF
    // FF.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0x00, 0x02, 0x00, 0x00, 0xFF, 0xFF})) << save.name;
    for (int k = 0; k < TREE_NODES; ++k) {
      // Entry k starts at 6 + 5k, which makes the whole file 6 + 5 * 512 = 2566 bytes. The node
      // byte comes first, before both links, unlike the member order in memory.
      const auto entry = bytes.begin() + 6 + 5 * k;
      ASSERT_EQ(Bytes(entry, entry + 5), (Bytes{0x5A, 0xFF, 0xFF, 0xFF, 0xFF})) << save.name << " node " << k;
    }
  }
}

TEST(TreeFile, FieldsAreLittleEndianInFileOrder) {
  ScratchFolder scratch;
  arrayTree tree = treetest::freshTree();
  // The two bytes of each value differ, so a swap within a field or between fields changes the
  // expected bytes.
  tree.firstFreeNode = 0x0102;
  tree.topNode = 0x0304;
  tree.arrayTree[1] = {static_cast<std::int16_t>(0x0506), static_cast<char>(0xE9), static_cast<std::int16_t>(-2)};
  const std::string path = scratch.path("order.tree");
  ASSERT_EQ(arrayTreeSave(&tree, path.c_str()), 1);
  const Bytes bytes = readBytes(path);
  EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 6), (Bytes{0x02, 0x01, 0x04, 0x03}));
  // Node 1 starts at 6 + 5 = 11: its byte E9, then Left 0x0506 as 06 05 and Right -2 as FE FF.
  EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.begin() + 16), (Bytes{0xE9, 0x06, 0x05, 0xFE, 0xFF}));
}

TEST(TreeFile, SaveReplacesAnEarlierFile) {
  ScratchFolder scratch;
  const std::string path = scratch.path("tree");
  writeBytes(path, Bytes(5000, 0x11));
  const arrayTree tree = treetest::freshTree();
  for (const NamedSave& save : saves) {
    // The earlier file is longer than a tree file, so a save that only wrote over its start would
    // leave a tail and a size of 5000.
    writeBytes(path, Bytes(5000, 0x11));
    ASSERT_EQ(save.save(&tree, path.c_str()), 1);
    EXPECT_EQ(readBytes(path).size(), 2566U) << save.name;
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"tree"});
  }
}

TEST(TreeFile, HeaderCounts) {
  ScratchFolder scratch;
  const std::string path = scratch.path("count.tree");
  for (const Named& load : loads) {
    const arrayTree before = treetest::patternedTree();

    // 513 is one more than a record has nodes. The load must refuse it before any member changes,
    // the header fields included.
    writeBytes(path, treeFile(513, 4, 5, 512));
    arrayTree tree = before;
    EXPECT_EQ(load.load(&tree, path.c_str()), 0) << load.name << ": count 513";
    EXPECT_SAME_TREE(tree, before);

    writeBytes(path, treeFile(512, 4, 5, 512));
    EXPECT_EQ(load.load(&tree, path.c_str()), 1) << load.name << ": count 512";
    EXPECT_EQ(tree.firstFreeNode, 4);
    EXPECT_EQ(tree.topNode, 5);
    EXPECT_EQ(tree.arrayTree[511].Node, static_cast<char>(512 % 256));
    // Links are stored as read: 1022 and 1023 lie outside the 512 nodes, yet even the checked
    // loads return 1. Whether links make a sound tree is for arrayTreeCheck to tell.
    EXPECT_EQ(tree.arrayTree[511].Left, 1022);
    EXPECT_EQ(tree.arrayTree[511].Right, 1023);

    // A count of zero or less is no error: firstFreeNode and topNode are taken from the header and
    // no node is touched.
    for (const int count : {0, -1, -32768}) {
      for (const int entries : {0, 512}) {  // what follows the header is ignored
        writeBytes(path, treeFile(count, 4, 5, entries));
        tree = before;
        EXPECT_EQ(load.load(&tree, path.c_str()), 1) << load.name << ": count " << count;
        arrayTree expected = before;
        expected.firstFreeNode = 4;
        expected.topNode = 5;
        EXPECT_SAME_TREE(tree, expected) << load.name << ": count " << count;
      }
    }

    // Only entries 0 to 9 are replaced. A caller that loads a short tree into a used record keeps
    // the old nodes 10 to 511.
    writeBytes(path, treeFile(10, 4, 5, 10));
    tree = before;
    EXPECT_EQ(load.load(&tree, path.c_str()), 1) << load.name << ": count 10";
    arrayTree expected = before;
    expected.firstFreeNode = 4;
    expected.topNode = 5;
    for (int k = 0; k < 10; ++k) {
      expected.arrayTree[k] = {static_cast<std::int16_t>(2 * k), static_cast<char>(k + 1),
                               static_cast<std::int16_t>(2 * k + 1)};
    }
    EXPECT_SAME_TREE(tree, expected) << "nodes past the count keep their contents";
  }
}

// A file of no bytes counts as success and changes not even topNode, while one of 1 to 5 bytes is
// refused. The return value 1 alone therefore does not prove that a tree was read.
TEST(TreeFile, EmptyFileLoadsAndReplacesNothing) {
  ScratchFolder scratch;
  const std::string path = scratch.path("empty.tree");
  writeBytes(path, {});
  for (const Named& load : loads) {
    const arrayTree before = treetest::patternedTree();
    arrayTree tree = before;
    EXPECT_EQ(load.load(&tree, path.c_str()), 1) << load.name;
    EXPECT_SAME_TREE(tree, before);
  }
}

// However far the reading got, a refused load must leave the caller's record as it was, even when
// whole entries came before the cut.
TEST(TreeFile, ShortFilesAreRefusedUntouched) {
  ScratchFolder scratch;
  const std::string path = scratch.path("short.tree");
  const Bytes full = treeFile(512, 4, 5, 512);
  std::vector<Bytes> files;
  for (std::size_t length = 1; length <= 5; ++length) files.emplace_back(full.begin(), full.begin() + length);
  files.emplace_back(full.begin(), full.begin() + 6);            // header only, 512 announced
  // 6 + 50 + 3 = 59 bytes: ten whole entries and three of the five bytes of the next one.
  files.emplace_back(full.begin(), full.begin() + 6 + 5 * 10 + 3);  // inside entry 10
  files.emplace_back(full.begin(), full.end() - 1);
  // Here the file ends cleanly between two entries, so only the announced count of 11 tells that
  // one is lacking.
  Bytes elevenAnnounced = treeFile(11, 4, 5, 10);
  files.push_back(elevenAnnounced);
  for (const Named& load : loads) {
    for (const Bytes& file : files) {
      writeBytes(path, file);
      const arrayTree before = treetest::patternedTree();
      arrayTree tree = before;
      EXPECT_EQ(load.load(&tree, path.c_str()), 0) << load.name << ": " << file.size() << " bytes";
      EXPECT_SAME_TREE(tree, before) << load.name << ": " << file.size() << " bytes";
    }
  }
}

// A read error must not pass for the end of an empty file, which would load with 1.
TEST(TreeFile, AFileThatCannotBeReadIsRefused) {
  ScratchFolder scratch;  // a folder opens for reading, but reading it fails
  for (const Named& load : loads) {
    const arrayTree before = treetest::patternedTree();
    arrayTree tree = before;
    EXPECT_EQ(load.load(&tree, scratch.folder().c_str()), 0) << load.name;
    EXPECT_SAME_TREE(tree, before);
  }
}

TEST(TreeFile, MissingFile) {
  ScratchFolder scratch;
  const std::string path = scratch.path("missing.tree");
  const arrayTree before = treetest::patternedTree();
  for (const Load load : {arrayTreeLoad, arrayTreeLoadChecked}) {
    arrayTree tree = before;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(&tree, path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the helper family prints nothing";
    EXPECT_SAME_TREE(tree, before);
  }
  // The direct family reports through stderr, in the form of perror: its own words, then the
  // system's text for the error.
  for (const Load load : {arrayTreeLoadDirect, arrayTreeLoadDirectChecked}) {
    arrayTree tree = before;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(&tree, path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open file: No such file or directory\n");
    EXPECT_SAME_TREE(tree, before);
  }
}

TEST(TreeFile, SavesThatCannotCreateTheirFile) {
  ScratchFolder scratch;
  const arrayTree tree = treetest::freshTree();
  for (const NamedSave& save : saves) {
    // An empty name and a missing parent folder both fail to open with the same system error, so
    // one message fits both.
    for (const std::string& name : {scratch.path("no/such/folder/tree"), std::string()}) {
      testing::internal::CaptureStderr();
      EXPECT_EQ(save.save(&tree, name.c_str()), 0) << save.name << " '" << name << "'";
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open file: No such file or directory\n");
    }
  }
  EXPECT_TRUE(scratch.entries().empty());
}

// /dev/full can be opened, but every write to it fails for lack of space. This reaches the write
// error, with a message other than that of a failed open.
TEST(TreeFile, SavesThatCannotWriteTheirFile) {
  const arrayTree tree = treetest::freshTree();
  for (const NamedSave& save : saves) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(save.save(&tree, "/dev/full"), 0) << save.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't write file: No space left on device\n");
  }
}

namespace {
// In a child process: a save whose writes stop at 1000 bytes; exits 0 when the save fails.
[[noreturn]] void saveUnderSizeLimit(Save save, const arrayTree* tree, const std::string& path) {
  // 1000 bytes is less than the 2566 of a tree file, so the write fails after a part has gone out.
  // The limit holds for the child process alone and does not touch later tests.
  const rlimit limit{1000, 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write fails with EFBIG instead, and the save can clean up and return 0.
  std::signal(SIGXFSZ, SIG_IGN);
  // _exit skips the exit handlers and stream flushing that the child inherited from the test
  // program.
  _exit(save(tree, path.c_str()) == 0 ? 0 : 1);
}
}  // namespace

// A write that fails half-way (here: past a file-size limit) leaves the
// earlier file of that name as it was, and no temporary beside it.
TEST(TreeFileDeathTest, AFailedWriteKeepsTheEarlierFile) {
  ScratchFolder scratch;
  const std::string path = scratch.path("kept.tree");
  // With 3000 bytes of 0x42, a save that truncated or wrote over the file in place would change
  // its size or its contents.
  const Bytes earlier(3000, 0x42);
  const arrayTree tree = treetest::freshTree();
  for (const NamedSave& save : saves) {
    writeBytes(path, earlier);
    EXPECT_EXIT(saveUnderSizeLimit(save.save, &tree, path), testing::ExitedWithCode(0),
                "can't write file: File too large")
        << save.name;
    EXPECT_EQ(readBytes(path), earlier) << save.name;
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"kept.tree"}) << save.name;
  }
}

namespace {

// Each line keeps its line break, so the comparisons cover it too; an unfinished last line is kept
// without one. "a\nb" gives "a\n" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// The byte 0xE9 must be printed as a signed number, 233 - 256 = -23, in both dumps.
arrayTree dumpedTree() {
  arrayTree tree = treetest::freshTree(0);
  tree.arrayTree[5].Node = static_cast<char>(0xE9);
  return tree;
}

}  // namespace

TEST(TreeDump, Assignments) {
  const arrayTree tree = dumpedTree();
  testing::internal::CaptureStdout();
  arrayTreeDumpAssignments(&tree, "t");
  const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 1538U);
  EXPECT_EQ(lines[0], "t->firstFreeNode = 0;\n");
  EXPECT_EQ(lines[1], "t->topNode = -1;\n");
  EXPECT_EQ(lines[2], "t->arrayTree[0].Node = 0;\n");
  EXPECT_EQ(lines[3], "t->arrayTree[0].Left = -1;\n");
  EXPECT_EQ(lines[4], "t->arrayTree[0].Right = -1;\n");
  EXPECT_EQ(lines[2 + 3 * 5], "t->arrayTree[5].Node = -23;\n");
  EXPECT_EQ(lines[1537], "t->arrayTree[511].Right = -1;\n");
  for (int k = 0; k < TREE_NODES; ++k) {
    ASSERT_EQ(lines[3 + 3 * k], "t->arrayTree[" + std::to_string(k) + "].Left = -1;\n");
  }
}

TEST(TreeDump, Initializer) {
  const arrayTree tree = dumpedTree();
  testing::internal::CaptureStdout();
  arrayTreeDumpInitializer(&tree, "mytree_data");
  const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
  // One line per node and a last one for the two indices; the opening of the declaration shares
  // the line of node 0.
  ASSERT_EQ(lines.size(), 513U);
  EXPECT_EQ(lines[0], "arrayTree mytree_data = { (short) -1,  (char) 0, (short) -1, \n");
  EXPECT_EQ(lines[1], "(short) -1,  (char) 0, (short) -1, \n");
  EXPECT_EQ(lines[5], "(short) -1,  (char) -23, (short) -1, \n");
  EXPECT_EQ(lines[511], "(short) -1,  (char) 0, (short) -1, \n");
  // An initializer goes by position, so topNode must come before firstFreeNode here, although the
  // assignment dump prints them the other way round.
  EXPECT_EQ(lines[512], " (short) -1, (short) 0};\n");
}

TEST(TreeDump, InitializerCarriesEveryMember) {
  arrayTree tree = treetest::freshTree(0);
  // 0x80 is the lowest signed char, -128, and the two links differ, so swapped members or a lost
  // sign would show.
  tree.arrayTree[3] = {12, static_cast<char>(0x80), -300};
  tree.topNode = 7;
  tree.firstFreeNode = NO_NODE;
  testing::internal::CaptureStdout();
  arrayTreeDumpInitializer(&tree, "x");
  const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 513U);
  EXPECT_EQ(lines[3], "(short) 12,  (char) -128, (short) -300, \n");
  EXPECT_EQ(lines[512], " (short) 7, (short) -1};\n");
}
