// The huffdump views as a user runs them.  Their figures are checked against
// what huff itself does: the packed sizes of stat against the files huff
// writes, the codes of table against the built-in tree's known codes.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "cli/cli_fixture.h"
#include "support/same_bytes.h"
#include "support/shipped_tree.h"

namespace {

// Runs the stat, table, dot and lengths commands on small made-up inputs and compares their
// printed text, error lines and exit status with exact expectations. A test writes its input,
// packs it with huff or huffz where it needs a fitted tree or an .hz file, runs huffdump, and then
// matches the whole output or single lines picked by position, so an added or moved output line
// breaks those indexes. Tests that quote codes or code lengths of the built-in tree first skip
// unless that tree is the shipped one.
class ViewsTest : public CliTest {
 protected:
  RunResult huffdump(const std::vector<std::string>& args) { return run("huffdump", args); }
  RunResult huffz(const std::vector<std::string>& args) { return run("huffz", args); }

  // A tree fitted to text by huff's generate mode, and huff's packed file with it.
  void fittedTree(const std::string& text) {
    write("text", text);
    // The g run writes both the packed file and text.tree, which callers then hand to huffdump by
    // that fixed name. A failed ASSERT in this helper leaves only the helper, not the test that
    // called it.
    ASSERT_EQ(huff({"text", "fitted.huf", "text.tree", "g"}).status, 0);
    ASSERT_EQ(huff({"text", "builtin.huf"}).status, 0);
  }

  // getline drops each newline and yields no empty line after the last one, so back() is the last
  // printed line and size() counts the lines as a reader would.
  static std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

std::string repeated(const std::string& unit, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += unit;
  return text;
}

TEST_F(ViewsTest, StatGivesTheSizesHuffWrites) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  fittedTree(repeated("abcd", 250));
  // The sizes come from the files huff has just written, so the two tools are held to each other.
  // The rates are fixed: fitted codes of 2, 2, 2 and 3 bits over four equally common bytes average
  // 9 / 4 = 2.250.
  const std::string fitted = std::to_string(read("fitted.huf").size());
  const std::string builtin = std::to_string(read("builtin.huf").size());
  const RunResult r = huffdump({"stat", "text", "text.tree"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "text         text\n"
            "size         1000 bytes, 4 byte values\n"
            "entropy      2.000 bits per byte (order 0): at best 250 bytes\n"
            "tree           packed bytes  bits per byte\n"
            "built-in     " + std::string(14 - builtin.size(), ' ') + builtin + "          5.750\n"
            "fitted       " + std::string(14 - fitted.size(), ' ') + fitted + "          2.250  (and 2566 bytes of tree file)\n"
            "text.tree    " + std::string(14 - fitted.size(), ' ') + fitted + "          2.250\n");
}

TEST_F(ViewsTest, StatOfAnEmptyTextAndOfATreeWithoutSomeCodes) {
  write("empty", "");
  const std::vector<std::string> lines = linesOf(huffdump({"stat", "empty"}).out);
  // The later indexes need all six lines: text, size, entropy, the heading, built-in and fitted.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "size         0 bytes, 0 byte values");
  EXPECT_EQ(lines[2], "entropy      0.000 bits per byte (order 0): at best 0 bytes");
  // The trailer alone.
  EXPECT_EQ(lines[4], "built-in                  1          0.000");

  // A tree file of two leaves has no code for the c's.
  const std::string twoLeaves = bytesOf({0x00, 0x02, 0x03, 0x00, 0x00, 0x00, ' ', 1, 0, 2, 0, 'a', 0xFF, 0xFF, 0xFF,
                                         0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF});
  // Filled up to 2566 bytes, the size stat gives for a tree file, so that the missing code is what
  // gets reported and not a short file.
  write("two.tree", twoLeaves + std::string(2566 - twoLeaves.size(), '\xFF'));
  write("abc", "abcc");
  const RunResult r = huffdump({"stat", "abc", "two.tree"});
  EXPECT_EQ(r.status, 0);
  // The count is of text bytes, not byte values: abcc holds one value without a code, but two
  // bytes of it. The row shows dashes instead of a size, and the run still ends with 0.
  EXPECT_EQ(linesOf(r.out).back(), "two.tree                  -              -  no code for 2 bytes of the text");
}

// stat FILE.hz: each frame's tree, sizes and cost, from the file's own
// headers and what it expands to.  Four bytes of equal counts have an entropy
// of 2 bits a byte: the fitted tree of a version-1 file (generate mode's,
// with its tie rules) codes them in 2.25.  In turn, each says the next: a
// frame's model of a tree for each byte before codes each in 1 bit (a tree
// has two codes at least), where the order-1 entropy is all but 0, and its
// map shows which bytes before choose each tree.
TEST_F(ViewsTest, StatOfAnHzFileShowsEachFrameAndWhatItCosts) {
  write("short", repeated("abcd", 5000));
  ASSERT_EQ(huffz({"--one-tree", "short"}).status, 0);
  const std::string head = "frame  tree        text bytes  stream bytes  header  bits per byte  entropy  above bound\n";
  EXPECT_EQ(huffdump({"stat", "short.hz"}).out,
            "file         short.hz\n"
            "version      1 (one stream)\n"
            "original     20000 bytes, CRC-32 d3a059b8\n"
            "packed       8210 bytes (41.0%), the file header 2584 of them\n" + head +
            "    1  fitted           20000          5626       0          2.250    2.000          626\n"
            "total                   20000          5626       0          2.250    2.000          626\n"
            "frames       1: 1 fitted\n"
            "bound        5000 bytes at each frame's order-0 entropy; the file is 3210 bytes above it, 2584 of them "
            "headers\n");
  // As it is: in planes of four, "abcd" would be four runs of one byte.
  write("long", repeated("abcd", 25000));
  ASSERT_EQ(huffz({"--type=u8", "long"}).status, 0);
  const RunResult framed = huffdump({"stat", "long.hz"});
  EXPECT_EQ(framed.status, 0) << framed.err;
  // The frame header: its kind, its length, its model (39 bytes), and its six streams' bits in 16 bits
  // each (the longest code, 2 bits, times a sixth of the text); the streams follow each other bit after bit.
  EXPECT_EQ(framed.out,
            "file         long.hz\n"
            "version      4 (frames of context models)\n"
            "original     100000 bytes\n"
            "packed       12574 bytes (12.6%), the file header 14 of them\n"
            "frame  kind      trees   text bytes  stream bytes  header  bits per byte  order-1  above bound\n"
            "    1  own           4       100000         12501      55          1.000    0.000        12554\n"
            "       tree  0,   3 codes, after: \\x00 a\n"
            "       tree  1,   2 codes, after: b\n"
            "       tree  2,   2 codes, after: c\n"
            "       tree  3,   2 codes, after: d\n"
            "total                        100000         12501      55          1.000    0.000        12554\n"
            "frames       1: 1 own\n"
            "CRC-32       bcaf5797, after the frames\n"
            "bound        2 bytes at each frame's order-1 entropy; the file is 12572 bytes above it, 73 of them headers\n");
  // Given a tree, or as "-" for the built-in one, an .hz file is a text like any other.
  EXPECT_EQ(linesOf(huffdump({"stat", "long.hz", "-"}).out)[0], "text         long.hz");
}

TEST_F(ViewsTest, StatOfAnHzFileAddsUpToTheFile) {
  std::string text = repeated("the quick brown fox jumps over the lazy dog. ", 30000);
  for (std::size_t k = 0; k < 200000; ++k) text += static_cast<char>((k * 2654435761u) >> 13);
  write("mixed", text);
  ASSERT_EQ(huffz({"--no-index", "mixed"}).status, 0);
  const RunResult r = huffdump({"stat", "mixed.hz"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = linesOf(r.out);
  std::uint64_t textBytes = 0;
  std::uint64_t frameBytes = 0;
  std::set<std::string> trees;
  std::size_t frames = 0;
  for (std::size_t k = 5; k < lines.size() && lines[k].rfind("total", 0) != 0; ++k, ++frames) {
    // A model's map follows the line of the frame that brings it.
    while (lines[k].find("tree ") == 7) ++k;
    if (lines[k].rfind("total", 0) == 0) break;
    std::istringstream words(lines[k]);
    std::string number, tree, models;
    std::uint64_t textOf = 0, stream = 0, header = 0;
    double bits = 0, entropy = 0;
    words >> number >> tree >> models >> textOf >> stream >> header >> bits >> entropy;
    EXPECT_EQ(number, std::to_string(frames + 1));
    EXPECT_GE(bits, entropy) << lines[k];
    trees.insert(tree);
    textBytes += textOf;
    frameBytes += stream + header;
  }
  EXPECT_EQ(textBytes, text.size());
  EXPECT_EQ(frameBytes + 14 + 4, read("mixed.hz").size());  // the header and the CRC-32 after the frames
  // English, then bytes of statistics of their own, in frames of a model each.
  for (const std::string& tree : trees) EXPECT_TRUE(tree == "own" || tree == "previous") << r.out;
  const std::string listed = run("huffz", {"-lv", "mixed.hz"}).out;
  const std::string count = std::to_string(frames);
  EXPECT_NE(listed.find(" " + count + " "), std::string::npos) << listed;
  const std::string framesLine = "frames       " + count;
  EXPECT_EQ(lines[lines.size() - 3].substr(0, framesLine.size()), framesLine);

  // A seek table is said after the frames, and its bytes are the rest of the file.
  ASSERT_EQ(huffz({"--index", "-o", "tabled.hz", "mixed"}).status, 0);
  const std::vector<std::string> tabled = linesOf(huffdump({"stat", "tabled.hz"}).out);
  ASSERT_GE(tabled.size(), 3u);
  const std::string& table = tabled[tabled.size() - 2];
  ASSERT_EQ(table.substr(0, 13), "seek table   ") << table;
  const std::size_t units = std::stoul(table.substr(13));
  EXPECT_EQ(table, "seek table   " + std::to_string(units) + " units, " + std::to_string(23 + 12 * units) + " bytes");
  std::uint64_t tabledFrames = 0;
  for (std::size_t k = 5; k < tabled.size() && tabled[k].rfind("total", 0) != 0; ++k) {
    if (tabled[k].find("tree ") == 7) continue;
    std::istringstream words(tabled[k]);
    std::string number, tree, models;
    std::uint64_t textOf = 0, stream = 0, header = 0;
    words >> number >> tree >> models >> textOf >> stream >> header;
    tabledFrames += stream + header;
  }
  EXPECT_EQ(tabledFrames + 14 + 4 + 23 + 12 * units, read("tabled.hz").size());
}

// Files packed apart and joined (cat a.hz b.hz) are one file of several
// members: each is shown as a file is, its packed size once its frames are
// walked (a version-1 stream has no size of its own), and then their sums.
// Each member's packed bytes are those that huffz -lv lists for it.  The last
// is a file of version 3, as huffz wrote frames before context models.
TEST_F(ViewsTest, StatOfAnHzFileOfSeveralMembersShowsEveryMember) {
  write("one", repeated("abcd", 5000));
  write("empty", "");
  write("framed", repeated("abcd", 25000));
  ASSERT_EQ(huffz({"--one-tree", "one"}).status, 0);
  ASSERT_EQ(huffz({"--type=u8", "empty", "framed"}).status, 0);
  std::ifstream fixture(std::string(HUFF_SOURCE_DIR) + "/tests/cli/fixtures/v3.hz", std::ios::binary);
  const std::string v3((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  ASSERT_EQ(v3[4], 3);
  write("all.hz", read("one.hz") + read("empty.hz") + read("framed.hz") + v3);
  const RunResult r = huffdump({"stat", "all.hz"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string head = "frame  tree        text bytes  stream bytes  header  bits per byte  entropy  above bound\n";
  EXPECT_EQ(r.out,
            "file         all.hz\n"
            "member       1\n"
            "version      1 (one stream)\n"
            "original     20000 bytes, CRC-32 d3a059b8\n" + head +
            "    1  fitted           20000          5626       0          2.250    2.000          626\n"
            "total                   20000          5626       0          2.250    2.000          626\n"
            "frames       1: 1 fitted\n"
            "packed       8210 bytes (41.0%), the member header 2584 of them\n"
            "bound        5000 bytes at each frame's order-0 entropy; the member is 3210 bytes above it, 2584 of "
            "them headers\n"
            "member       2\n"
            "version      1 (one stream)\n"
            "original     0 bytes, CRC-32 00000000\n" + head +
            "    1  builtin              0             1       0          0.000    0.000            1\n"
            "total                       0             1       0          0.000    0.000            1\n"
            "frames       1: 1 builtin\n"
            "packed       19 bytes (-), the member header 18 of them\n"
            "bound        0 bytes at each frame's order-0 entropy; the member is 19 bytes above it, 18 of them "
            "headers\n"
            "member       3\n"
            "version      4 (frames of context models)\n"
            "original     100000 bytes\n"
            "frame  kind      trees   text bytes  stream bytes  header  bits per byte  order-1  above bound\n"
            "    1  own           4       100000         12501      55          1.000    0.000        12554\n"
            "       tree  0,   3 codes, after: \\x00 a\n"
            "       tree  1,   2 codes, after: b\n"
            "       tree  2,   2 codes, after: c\n"
            "       tree  3,   2 codes, after: d\n"
            "total                        100000         12501      55          1.000    0.000        12554\n"
            "frames       1: 1 own\n"
            "CRC-32       bcaf5797, after the frames\n"
            "packed       12574 bytes (12.6%), the member header 14 of them\n"
            "bound        2 bytes at each frame's order-1 entropy; the member is 12572 bytes above it, 73 of them "
            "headers\n"
            "member       4\n"
            "version      3 (frames of interleaved streams)\n"
            "original     62770 bytes, CRC-32 4d223ac7\n" + head +
            "    1  own              17408          5774      53          2.653    2.614          137\n"
            "    2  own              19456          5826      45          2.395    2.322          224\n"
            "    3  own               1024           370      50          2.879    2.852           55\n"
            "    4  own              16384          5402      50          2.637    2.609          108\n"
            "    5  own               4096          3702     139          7.228    7.204          152\n"
            "    6  own               4402          1446      49          2.626    2.602           63\n"
            "total                   62770         22520     386          2.869    2.825          741\n"
            "frames       6: 6 own\n"
            "packed       22924 bytes (36.5%), the member header 18 of them\n"
            "bound        22165 bytes at each frame's order-0 entropy; the member is 759 bytes above it, 404 of "
            "them headers\n"
            "members      4: 182770 bytes of text in 43727 packed bytes (23.9%)\n");
  EXPECT_EQ(read("all.hz").size(), 43727u);
  std::vector<std::string> listed;
  for (const std::vector<std::string>& row : wordRows(run("huffz", {"-lv", "all.hz"}).out)) listed.push_back(row[0]);
  EXPECT_EQ(listed, (std::vector<std::string>{"packed", "8210", "19", "12574", "22924", "43727"}));

  // A member damaged: what came before it is shown, then its fault.
  std::string damaged = read("all.hz");
  damaged[8210 + 19 + 14] = 7;
  write("bad.hz", damaged);
  const RunResult bad = huffdump({"stat", "bad.hz"});
  EXPECT_EQ(bad.status, 10);
  EXPECT_EQ(bad.err, "bad.hz: damaged: frame 1 is not sound (its tree kind is unknown)\n");
  EXPECT_EQ(linesOf(bad.out)[1], "member       1");
}

TEST_F(ViewsTest, StatOfADamagedHzFileSaysWhy) {
  write("long", repeated("abcd", 25000));
  ASSERT_EQ(huffz({"--type=u8", "long"}).status, 0);
  const std::string good = read("long.hz");
  struct Damage {
    const char* what;
    std::string file;
    std::string err;
  };
  std::string crc = good;
  crc[crc.size() - 4] = static_cast<char>(crc[crc.size() - 4] ^ 1);
  std::string kind = good;
  kind[14] = 7;
  const std::vector<Damage> damages = {
      {"cut short", good.substr(0, 2000), "bad.hz: damaged: the file is cut short\n"},
      {"another CRC-32", crc, "bad.hz: damaged: the CRC-32 of what it expands to is not the one it was packed with\n"},
      {"a frame kind", kind, "bad.hz: damaged: frame 1 is not sound (its tree kind is unknown)\n"},
      {"bytes after the end", good + "x", "bad.hz: damaged: 1 byte follows the end of the data\n"},
  };
  for (const Damage& damage : damages) {
    write("bad.hz", damage.file);
    const RunResult r = huffdump({"stat", "bad.hz"});
    EXPECT_EQ(r.status, 10) << damage.what;
    EXPECT_EQ(r.err, damage.err) << damage.what;
  }
}

TEST_F(ViewsTest, TableListsTheShortestCodesFirst) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const std::vector<std::string> lines = linesOf(huffdump({"table"}).out);
  ASSERT_EQ(lines.size(), 258u);
  const std::vector<std::string> first = {
      "# tree: the built-in tree",  "byte  char    length  code", "  32  ' '          3  110",
      "  97  'a'          4  0111", " 101  'e'          4  1111", " 105  'i'          4  0001",
      " 110  'n'          4  0011", " 111  'o'          4  0110", " 115  's'          4  0010",
      " 116  't'          4  0101",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10), first);
  EXPECT_EQ(lines.back(), " 255  '\\xff'     171  00001111" + std::string(163, '0'));

  // Over a text: what each code costs there, the bytes it lacks folded, and the bound beside the total.
  write("text", "a\n\n\xFF");
  EXPECT_EQ(huffdump({"table", "-", "text"}).out,
            "# tree: the built-in tree\n"
            "# text: text, 4 bytes, 3 byte values\n"
            "byte  char           count    share  -log2 p  length          bits  code\n"
            "  97  'a'                1   25.00%    2.000       4             4  0111\n"
            "  10  '\\n'               2   50.00%    1.000       6            12  100100\n"
            " 255  '\\xff'             1   25.00%    2.000     171           171  00001111" +
                std::string(163, '0') +
                "\n"
                "   +  253 bytes not in the text, codes of 3 to 171 bits (--all lists them)\n"
                "total                    4  100.00%    1.500  46.750           187  entropy bound 6.000 bits: the "
                "code takes "
                "3016.67% more\n");
  const std::vector<std::string> all = linesOf(huffdump({"table", "--builtin", "--all", "text"}).out);
  ASSERT_EQ(all.size(), 2 + 1 + 256 + 1u);
  EXPECT_EQ(all[4], "  97  'a'                1   25.00%    2.000       4             4  0111");
  EXPECT_NE(
      std::find(all.begin(), all.end(), "  98  'b'                0    0.00%        -       7             0  1010110"),
      all.end());
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  // The search resumes one character on, so overlapping matches count too: aa is found twice in
  // aaa.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

TEST_F(ViewsTest, DotDrawsTheWholeBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const std::string whole = huffdump({"dot"}).out;
  EXPECT_EQ(whole.substr(0, 45), "// tree: the built-in tree\ndigraph huffman {\n");
  EXPECT_EQ(whole.substr(whole.size() - 2), "}\n");
  EXPECT_EQ(occurrences(whole, " -> "), 510u);
  EXPECT_EQ(occurrences(whole, "shape=box, fontsize=9"), 256u);
  EXPECT_NE(whole.find("label=\"' '\\n110\"]"), std::string::npos);
}

TEST_F(ViewsTest, DotDrawsOnlyWhatTheTextUses) {
  fittedTree("\"\\\"\\ab");
  const std::string pruned = huffdump({"dot", "text.tree", "text"}).out;
  EXPECT_EQ(occurrences(pruned, "shape=box, fontsize=9"), 4u) << pruned;
  EXPECT_EQ(occurrences(pruned, "bytes the text lacks"), 1u) << pruned;
  EXPECT_NE(pruned.find("label=\"252 bytes the text lacks\\nweight 0\\n1000...\""), std::string::npos) << pruned;
  EXPECT_NE(pruned.find("label=\"'\\\"' 2\\n0\""), std::string::npos) << pruned;       // the byte "
  EXPECT_NE(pruned.find("label=\"'\\\\\\\\' 2\\n11\""), std::string::npos) << pruned;  // the byte backslash
}

TEST_F(ViewsTest, LengthsDrawsTheHistogramOfTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const std::vector<std::string> lines = linesOf(huffdump({"lengths"}).out);
  EXPECT_EQ(lines[0], "# tree: the built-in tree");
  EXPECT_EQ(lines[1], "length  bytes");
  EXPECT_EQ(lines[2], "     3      1  ###");
  EXPECT_EQ(lines[lines.size() - 2], "16-170    155  one byte at each length");
  EXPECT_EQ(lines.back(), "   171      2  ######");
}

TEST_F(ViewsTest, LengthsDrawsTheHistogramOfATreeOverAText) {
  fittedTree(repeated("abcd", 250));
  EXPECT_EQ(huffdump({"lengths", "text.tree", "text"}).out,
            "# tree: the tree file text.tree\n"
            "# text: text, 1000 bytes, 4 byte values\n"
            "length  bytes  of text\n"
            "     2      3   75.00%  ##################################################\n"
            "     3      1   25.00%  #################\n"
            " 4-253    250    0.00%  one unused byte at each length\n"
            "   254      2    0.00%\n");
}

TEST_F(ViewsTest, WrongArgumentsAndFilesThatDoNotServe) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int status;
  };
  write("short.tree", "\x01");
  write("one", "\x07");
  // 2566 bytes that begin with the node count 512 are a tree file, and must load as one.
  write("looks.tree", std::string("\x00\x02", 2) + std::string(2564, '\xFF'));
  const std::string table = "usage: huffdump table [--all] [--tree FILE | --builtin | --fitted] [TREE] [TEXT]\n";
  const std::string dot =
      "usage: huffdump dot [--top N] [--depth N] [--tree FILE | --builtin | --fitted] [TREE] [TEXT]\n";
  const std::string split = "usage: huffdump split [--tree FILE | --builtin] PACKED [TREE]\n";
  const std::vector<Case> cases = {
      {{"stat"}, "usage: huffdump stat TEXT [TREE] | stat FILE.hz\n", 2},
      {{"table", "a", "b", "c"}, table, 2},
      {{"table", "--tree", "a", "b", "c"}, table, 2},
      {{"table", "--tree", "a", "--builtin"}, table, 2},
      {{"table", "--tree"}, table, 2},
      {{"table", "--top", "3"}, table, 2},
      {{"table", "--fitted"}, table, 2},
      {{"table", "--fitted", "a", "b"}, table, 2},
      {{"table", "--fitted", "--builtin", "a"}, table, 2},
      {{"dot", "--top", "0"}, dot, 2},
      {{"dot", "--top=x"}, dot, 2},
      {{"dot", "--depth", "-1"}, dot, 2},
      {{"dot", "--all"}, dot, 2},
      {{"steps"}, "usage: huffdump steps [--all] TEXT\n", 2},
      {{"steps", "--builtin", "a"}, "usage: huffdump steps [--all] TEXT\n", 2},
      {{"split"}, split, 2},
      {{"split", "--builtin", "a", "b"}, split, 2},
      {{"stat", "missing"}, "text open fail missing: No such file or directory\n", 10},
      {{"lengths", "-", "missing"}, "text open fail missing: No such file or directory\n", 10},
      {{"lengths", "missing"}, "text open fail missing: No such file or directory\n", 10},
      {{"steps", "missing"}, "text open fail missing: No such file or directory\n", 10},
      {{"dot", "missing.tree", "text"}, "Read tree FAILED: No such file or directory\n", 10},
      {{"dot", "--tree", "missing.tree"}, "Read tree FAILED: No such file or directory\n", 10},
      {{"table", "--tree", "short.tree"}, "Read tree FAILED: the file ends inside its header\n", 10},
      {{"table", "looks.tree"}, "Read tree FAILED: the tree is empty\n", 10},
      {{"split", "missing"}, "bit open fail: No such file or directory\n", 10},
      {{"split", "one"}, "bit open fail: the packed file is shorter than 2 bytes\n", 10},
      {{"split", "one", "missing.tree"}, "Read tree FAILED: No such file or directory\n", 10},
      {{"html", "--builtin", "missing"}, "text open fail missing: No such file or directory\n", 10},
  };
  for (const Case& c : cases) {
    const RunResult r = huffdump(c.args);
    const std::string line = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(r.err, c.err) << line;
    EXPECT_EQ(r.status, c.status) << line;
    EXPECT_EQ(r.out, "") << line;
  }
}

// Every line but those that name the tree: what a view shows of the tree itself.
std::string withoutTreeLines(const std::string& view) {
  std::string kept;
  std::istringstream in(view);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# tree: ", 0) == 0 || line.rfind("// tree: ", 0) == 0 || line.rfind("  graph [", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

// A text alone is shown with the tree huff's generate mode fits to it, and
// the view says so first; a tree file alone is still a tree, and --tree,
// --builtin and "-" name the tree outright.  The file is read once, so a pipe
// serves as a text and as a tree file.
TEST_F(ViewsTest, ATextAloneIsShownWithTheTreeGenerateModeFits) {
  write("text", english(20000, 3));
  write("other", english(5000, 4));
  ASSERT_EQ(huff({"text", "text.huf", "text.tree", "g"}).status, 0);
  struct Case {
    const char* view;
    const char* comment;
  };
  for (const Case c : {Case{"table", "# "}, Case{"lengths", "# "}, Case{"dot", "// "}, Case{"html", ""}}) {
    const std::string alone = huffdump({c.view, "text"}).out;
    const std::string fromFile = huffdump({c.view, "--tree", "text.tree", "text"}).out;
    SCOPED_TRACE(c.view);
    const std::string fitted = "tree: fitted to text, as huff's generate mode fits it";
    const std::string file = "tree: the tree file text.tree";
    // The page names its tree in its data, the text views in their first line.
    const auto named = [&](const std::string& view) {
      return *c.comment == '\0' ? view : linesOf(view)[0].substr(std::string(c.comment).size());
    };
    const auto rest = [&](std::string view) {
      if (*c.comment != '\0') return withoutTreeLines(view);
      for (const std::string& line : {fitted, file}) {
        const std::size_t at = view.find("\"treeLine\":\"" + line + "\"");
        if (at != std::string::npos) view.erase(at, line.size() + 13);
      }
      return view;
    };
    if (*c.comment != '\0') {
      EXPECT_EQ(named(alone), fitted);
      EXPECT_EQ(named(fromFile), file);
    } else {
      EXPECT_NE(alone.find("\"treeLine\":\"" + fitted + "\""), std::string::npos);
    }
    EXPECT_SAME_BYTES(rest(alone), rest(fromFile));
    EXPECT_SAME_BYTES(huffdump({c.view, "text.tree"}).out, huffdump({c.view, "--tree", "text.tree"}).out);
    EXPECT_SAME_BYTES(huffdump({c.view, "-", "text"}).out, huffdump({c.view, "--builtin", "text"}).out);
    EXPECT_SAME_BYTES(rest(huffdump({c.view, "text", "other"}).out),
                      rest(huffdump({c.view, "--tree", "text.tree", "other"}).out));
  }
  const RunResult piped = shell("cat text | " + programCommand("huffdump") + " table /dev/stdin");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(linesOf(piped.out)[0], "# tree: fitted to /dev/stdin, as huff's generate mode fits it");
  EXPECT_EQ(linesOf(piped.out)[2], linesOf(huffdump({"table", "text"}).out)[2]);
  EXPECT_EQ(withoutTreeLines(shell("cat text.tree | " + programCommand("huffdump") + " table /dev/stdin").out),
            withoutTreeLines(huffdump({"table", "text.tree"}).out));
  // --fitted takes any file as a text: a tree file's own bytes have a tree too.
  EXPECT_EQ(linesOf(huffdump({"table", "--fitted", "text.tree"}).out)[1],
            "# text: text.tree, 2566 bytes, 256 byte values");
  // stat takes the tree of a text where it takes a tree, and --tree.
  EXPECT_EQ(linesOf(huffdump({"stat", "other", "text"}).out).back(),
            linesOf(huffdump({"stat", "other", "--tree", "text.tree"}).out).back().replace(0, 9, "text     "));
}

// The worked example of a course: 'a' 3 times, 'b' and 'c' once.
TEST_F(ViewsTest, TableAndStepsTellTheWorkedExample) {
  write("abc", "aaabc");
  EXPECT_EQ(huffdump({"table", "abc"}).out,
            "# tree: fitted to abc, as huff's generate mode fits it\n"
            "# text: abc, 5 bytes, 3 byte values\n"
            "byte  char           count    share  -log2 p  length          bits  code\n"
            "  97  'a'                3   60.00%    0.737       1             3  1\n"
            "  98  'b'                1   20.00%    2.322       2             2  01\n"
            "  99  'c'                1   20.00%    2.322       3             3  001\n"
            "   +  253 bytes not in the text, codes of 4 to 255 bits (--all lists them)\n"
            "total                    5  100.00%    1.371   1.600             8  entropy bound 6.855 bits: the code "
            "takes 16.71% more\n");
  EXPECT_EQ(huffdump({"steps", "abc"}).out,
            "The Huffman build of abc, step by step, as huff's generate mode builds its tree\n"
            "text: abc, 5 bytes, 3 byte values\n"
            "\n"
            "The list starts with a leaf for each of the 256 byte values, lightest first;\n"
            "among equal counts the higher byte comes first:\n"
            "  253 bytes the text lacks, count 0: '\\xff' '\\xfe' '\\xfd' ... '\\x01' '\\x00'\n"
            "  'c' 1, 'b' 1, 'a' 3\n"
            "\n"
            "Each step takes the first two trees of the list and joins them under a new node,\n"
            "the first on the left (code bit 0), the second on the right (bit 1); the node goes\n"
            "back in front of every tree of its weight or more.  Where trees weigh the same,\n"
            "the last column names the tie rule that chose between them:\n"
            "  higher byte first  leaves of one count stand in the order of their bytes, higher first\n"
            "  nodes first        a new node goes in front of the leaves of its weight\n"
            "  newer node first   and in front of the older nodes of its weight\n"
            "\n"
            "   step  left + right    makes   tie rule\n"
            "  1-252  the 253 bytes the text lacks, weight 0, joined one by one into a chain: #252, weight 0\n"
            "         (--all shows each of these steps)\n"
            "    253  #252 0 + 'c' 1  #253 1  took 'c' over 'b' (higher byte first)\n"
            "         list: #253 1, 'b' 1, 'a' 3\n"
            "    254  #253 1 + 'b' 1  #254 2  #253 left of 'b' (nodes first)\n"
            "         list: #254 2, 'a' 3\n"
            "    255  #254 2 + 'a' 3  #255 5\n"
            "\n"
            "#255 is the root; its weight, 5, is the length of the text.\n"
            "Codes, 0 for each step left and 1 for each step right: 'a' 1, 'b' 01, 'c' 001.\n"
            "huffdump table abc gives every code.\n");
  const std::vector<std::string> all = linesOf(huffdump({"steps", "--all", "abc"}).out);
  EXPECT_EQ(all[17],
            "      1  '\\xff' 0 + '\\xfe' 0  #1 0    took '\\xfe' over '\\xfd' (higher byte first); "
            "'\\xff' left of '\\xfe' (higher byte first)");
  EXPECT_EQ(all[17 + 2 * 252], "    253  #252 0 + 'c' 1       #253 1  took 'c' over 'b' (higher byte first)");
}

// Each tie rule shows where it chose, in the steps of a sentence.
TEST_F(ViewsTest, StepsNameTheTieRuleOfEachChoice) {
  write("sentence", "this is an example of a huffman tree");
  const std::vector<std::string> lines = linesOf(huffdump({"steps", "sentence"}).out);
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(
      has("    241  #240 1 + 'u' 1     #241 2   took 'u' over 'r' (higher byte first); #240 left of 'u' "
          "(nodes first)"));
  EXPECT_TRUE(
      has("    244  #243 2 + #242 2    #244 4   took #242 over #241 (newer node first); #243 left of #242 "
          "(newer node first)"));
  EXPECT_TRUE(has("    248  'h' 2 + 'f' 3      #248 5"));
  // The codes it ends with are those of the tree generate mode saves.
  ASSERT_EQ(huff({"sentence", "sentence.huf", "sentence.tree", "g"}).status, 0);
  const std::string codes = lines[lines.size() - 2];
  for (const std::string& row : linesOf(huffdump({"table", "sentence.tree", "sentence"}).out)) {
    const std::vector<std::string> words = wordRows(row).front();
    if (words.size() != 8 || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
    EXPECT_TRUE(codes.find(" " + words[7] + ",") != std::string::npos ||
                codes.find(" " + words[7] + ".") != std::string::npos)
        << row << " in " << codes;
  }
}

TEST_F(ViewsTest, SplitShowsEachCodeOverItsByte) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  write("the", "the");
  ASSERT_EQ(huff({"the", "the.huf"}).status, 0);
  EXPECT_EQ(huffdump({"split", "the.huf"}).out,
            "# tree: the built-in tree\n"
            "# packed: the.huf, 3 bytes: the code bits, then the trailer\n"
            "       bit  codes, and the byte each stands for\n"
            "         0  0101  10000  1111\n"
            "            't'   'h'    'e'\n"
            "# 3 codes in 13 bits\n");
  // The bits 1, 0, 1 end inside a code, which huff completes with 0 bits.
  write("cut.huf", bytesOf({0x05, 0x03}));
  EXPECT_EQ(huffdump({"split", "cut.huf"}).out,
            "# tree: the built-in tree\n"
            "# packed: cut.huf, 2 bytes: the code bits, then the trailer\n"
            "       bit  codes, and the byte each stands for\n"
            "         0  101(0000)\n"
            "            ','\n"
            "# 1 code in 3 bits\n"
            "# the data ends inside the last code: huff completes it with 4 0 bits, in parentheses\n");
  write("empty.huf", bytesOf({0x08}));
  EXPECT_EQ(huffdump({"split", "empty.huf"}).out,
            "# tree: the built-in tree\n# packed: empty.huf, the empty stream: its trailer alone, no code\n");

  // A packed file of generate mode, with its tree file or with the text it was fitted to.
  write("sentence", "this is an example of a huffman tree");
  ASSERT_EQ(huff({"sentence", "sentence.huf", "sentence.tree", "g"}).status, 0);
  const std::vector<std::string> byText = linesOf(huffdump({"split", "sentence.huf", "sentence"}).out);
  const std::vector<std::string> byTree = linesOf(huffdump({"split", "--tree", "sentence.tree", "sentence.huf"}).out);
  EXPECT_EQ(byText[0], "# tree: fitted to sentence, as huff's generate mode fits it");
  EXPECT_EQ(std::vector<std::string>(byText.begin() + 1, byText.end()),
            std::vector<std::string>(byTree.begin() + 1, byTree.end()));
  EXPECT_EQ(byText[3], "         0  0101  1100  1001  1010  111  1001  1010  111  001  1011  111  000");
  EXPECT_EQ(byText[4], "            't'   'h'   'i'   's'   ' '  'i'   's'   ' '  'a'  'n'   ' '  'e'");
  EXPECT_EQ(byText.back(), "# 36 codes in 136 bits");
}

// A dot file as a list of nodes: each one's label and kind, and its children.
struct DotNode {
  std::string label;
  std::string kind;  // "leaf", "box", "inner" or "point"
  std::vector<std::string> children;
};

std::map<std::string, DotNode> dotNodes(const std::string& dot) {
  std::map<std::string, DotNode> nodes;
  std::istringstream in(dot);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  n", 0) != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    const std::size_t arrow = line.find(" -> ");
    if (arrow != std::string::npos) {
      nodes[name].children.push_back(line.substr(arrow + 4, line.find(' ', arrow + 4) - arrow - 4));
      continue;
    }
    const std::size_t label = line.find("label=\"");
    nodes[name].label = line.substr(label + 7, line.rfind("\"]") - label - 7);
    nodes[name].kind = line.find("style=dashed, fontsize=8") != std::string::npos ? "box"
                       : line.find("fontsize=9") != std::string::npos             ? "leaf"
                                                                                  : "inner";
  }
  return nodes;
}

// The weight a label gives: a leaf's count after its byte, a box's after "weight ".
std::uint64_t weightIn(const DotNode& node) {
  if (node.kind == "inner") return std::stoull(node.label);
  if (node.kind == "box") return std::stoull(node.label.substr(node.label.find("weight ") + 7));
  const std::string firstLine = node.label.substr(0, node.label.find("\\n"));
  return std::stoull(firstLine.substr(firstLine.rfind(' ') + 1));
}

// --top keeps the heaviest leaves and folds the rest into boxes that say what
// they hold; every node's weight is the sum of its children's; --depth draws
// nothing below its depth.
TEST_F(ViewsTest, DotFoldsTheLightLeavesAndTheDeepOnes) {
  const std::string text = english(50000, 5);
  write("text", text);
  std::map<int, std::uint64_t> counts;
  for (const char c : text) ++counts[static_cast<unsigned char>(c)];
  std::vector<std::pair<std::uint64_t, int>> heaviest;
  for (const auto& [byte, count] : counts) heaviest.push_back({count, byte});
  std::sort(heaviest.rbegin(), heaviest.rend());

  const std::map<std::string, DotNode> top = dotNodes(huffdump({"dot", "--top", "8", "text"}).out);
  std::uint64_t weights = 0;
  int bytes = 0;
  std::set<std::string> leaves;
  for (const auto& [name, node] : top) {
    if (node.kind == "leaf") leaves.insert(node.label.substr(0, node.label.rfind(' ', node.label.find("\\n"))));
    if (node.kind == "inner") {
      std::uint64_t below = 0;
      for (const std::string& child : node.children) below += weightIn(top.at(child));
      EXPECT_EQ(weightIn(node), below) << name;
      continue;
    }
    weights += weightIn(node);
    bytes += node.kind == "leaf" ? 1 : std::stoi(node.label);
  }
  EXPECT_EQ(weights, text.size());
  EXPECT_EQ(bytes, 256);
  for (int k = 0; k < 8; ++k) {
    const char byte = static_cast<char>(heaviest[k].second);
    const std::string shown = byte == '\n' ? "'\\\\n'" : std::string("'") + byte + "'";
    EXPECT_EQ(leaves.count(shown), 1u) << shown;
  }
  EXPECT_LT(top.size(), 40u);

  // The built-in tree, 171 levels deep, drawn 5 levels deep.
  const std::map<std::string, DotNode> shallow = dotNodes(huffdump({"dot", "--depth", "5"}).out);
  std::map<std::string, int> depth{{"n" + std::to_string(0), 0}};
  for (const auto& [name, node] : shallow) {
    for (const std::string& child : node.children) depth[child] = depth[name] + 1;
  }
  int deepest = 0;
  int boxes = 0;
  for (const auto& [name, node] : shallow) {
    deepest = std::max(deepest, depth[name]);
    boxes += node.kind == "box" ? 1 : 0;
  }
  EXPECT_EQ(deepest, 5);
  EXPECT_GT(boxes, 0);
}

// The page is one file that fetches nothing, and no file name can end its
// script: the names go into its data escaped, made valid UTF-8.
TEST_F(ViewsTest, HtmlIsOnePageThatFetchesNothing) {
  // A folder "a<" holds the file "script><b>&\xFF.txt".
  const std::string name = "a</script><b>&\xFF.txt";
  ASSERT_EQ(shell("mkdir 'a<'").status, 0);
  write(name, "abracadabra");
  const RunResult r = huffdump({"html", name});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 16), "<!doctype html>\n");
  EXPECT_EQ(occurrences(r.out, "<script"), 2u);
  EXPECT_EQ(occurrences(r.out, "</script>"), 2u);
  EXPECT_EQ(r.out.find(name), std::string::npos);
  EXPECT_NE(r.out.find("a\\u003c/script\\u003e\\u003cb\\u003e\\u0026\xEF\xBF\xBD.txt"), std::string::npos);
  for (const char* fetch : {"src=", "href=", "url(", "@import", "<link", "<iframe"}) {
    EXPECT_EQ(r.out.find(fetch), std::string::npos) << fetch;
  }
  // The one address is the name of SVG's namespace, which is never fetched.
  EXPECT_EQ(occurrences(r.out, "http://"), occurrences(r.out, "http://www.w3.org/2000/svg"));
  EXPECT_EQ(occurrences(r.out, "https:"), 0u);
  EXPECT_NE(r.out.find("default-src 'none'"), std::string::npos);
}

}  // namespace
