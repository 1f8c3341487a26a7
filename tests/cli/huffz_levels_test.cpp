// huffz's levels (-1 ... -9, --fast, --best), the dictionary mode of --tree
// and -D (a file that names its tree), and the benchmark mode -b.
#include <regex>
#include <sstream>

#include "cli/cli_fixture.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

namespace {

class HuffzLevelsTest : public CliTest {
 protected:
  // English with stretches of other statistics between, so that where the
  // cuts fall, and how finely, changes the size.
  static std::string mixed() {
    std::string text;
    for (std::uint64_t seed = 0; seed < 4; ++seed) {
      const std::vector<std::uint8_t> english = testtext::englishLikeText(150000, 20 + seed);
      const std::vector<std::uint8_t> digits = testtext::uniformText(20000 + 9000 * seed, "0123456789abcdef \n", seed);
      text.append(english.begin(), english.end());
      text.append(digits.begin(), digits.end());
    }
    return text;
  }
};

// zlib's CRC-32, a bit at a time: what a file names its tree by is this of
// the tree file, so that any crc32 tool tells which tree a file needs.
std::uint32_t crc32Of(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char byte : bytes) {
    crc ^= static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

TEST_F(HuffzLevelsTest, LevelsTradeSizeAndAllExpand) {
  const std::string text = mixed();
  write("text", text);
  const auto packedWith = [&](const std::vector<std::string>& options) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-c", "text"});
    const RunResult packed = huffz(args);
    EXPECT_EQ(packed.status, 0) << args[0] << ": " << packed.err;
    EXPECT_EQ(packed.err, "");
    write("packed.hz", packed.out);
    const RunResult back = huffz({"-dc", "packed.hz"});
    EXPECT_EQ(back.status, 0) << args[0] << ": " << back.err;
    EXPECT_SAME_BYTES(back.out, text) << args[0];
    return packed.out;
  };
  std::vector<std::size_t> sizes;
  for (const char* level : {"-1", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9"}) sizes.push_back(packedWith({level}).size());
  for (std::size_t k = 1; k < sizes.size(); ++k) EXPECT_GE(sizes[k - 1], sizes[k]) << "-" << k << " against -" << k + 1;
  EXPECT_GT(sizes.front(), sizes[5]);
  EXPECT_GT(sizes[5], sizes.back());
  // The names of the ends, the default, and a level in a cluster of flags.
  EXPECT_EQ(packedWith({"--fast"}).size(), sizes.front());
  EXPECT_EQ(packedWith({"--best"}).size(), sizes.back());
  EXPECT_EQ(packedWith({"-k"}).size(), sizes[5]);
  EXPECT_EQ(packedWith({"-9f"}).size(), sizes.back());
  EXPECT_EQ(packedWith({"-9", "-1"}).size(), sizes.front());  // the last one given holds
  // A level changes nothing where nothing is planned.
  EXPECT_EQ(packedWith({"-1", "--one-tree"}), packedWith({"--one-tree"}));
}

TEST_F(HuffzLevelsTest, LevelsOutOfRangeAreRefused) {
  write("text", "text");
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-0", "text"}, "levels go from 1 to 9, not -0"},
           {{"-19", "text"}, "levels go from 1 to 9, not -19"},
           {{"-b12", "text"}, "levels go from 1 to 9, not -b12"},
           {{"-e", "text"}, "-e needs a level, as -e9"},
           {{"-e9", "text"}, "-e goes with -b"},
           {{"-i1", "text"}, "-i goes with -b"},
           {{"-b", "-ix", "text"}, "-i takes a number of seconds, not 'x'"},
           {{"-b5", "-e3", "text"}, "-e names a level below the first of -b"},
           {{"-b"}, "-b needs the files to time"},
           {{"-b", "-d", "text"}, "-b and -d cannot be used together"},
       }) {
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "huffz: " + err + "\nTry 'huffz --help' for more information.\n") << args[0];
    EXPECT_FALSE(exists("text.hz")) << args[0];
  }
}

// --tree (or -D) makes files that name their tree in 4 bytes in place of
// carrying its 2566; they expand with that tree given again, and are refused
// whole, with no output, without it or with another.
TEST_F(HuffzLevelsTest, ATreeFileIsNamedByTheFilesPackedWithIt) {
  for (int k = 0; k < 8; ++k) write("sample" + std::to_string(k), english(2000, 40 + k));
  ASSERT_EQ(huffz({"--train", "sample0", "sample1", "sample2", "sample3", "sample4", "sample5", "sample6", "sample7", "-o",
                   "dict.tree"}).status, 0);
  write("digits", std::string(3000, '7') + "0123456789");
  ASSERT_EQ(huffz({"--train", "digits", "-o", "other.tree"}).status, 0);
  const std::string id = hex8(crc32Of(read("dict.tree")));
  const std::string otherId = hex8(crc32Of(read("other.tree")));

  const std::string text = english(300, 50);
  write("small", text);
  ASSERT_EQ(huffz({"--tree", "dict.tree", "small"}).status, 0);
  const std::string packed = read("small.hz");
  ASSERT_GT(packed.size(), 22u);
  EXPECT_EQ(packed[4], 1);     // version 1
  EXPECT_EQ(packed[5], 0x04);  // the flag of a named tree, alone
  const std::uint32_t named = crc32Of(read("dict.tree"));
  EXPECT_EQ(packed.substr(18, 4), std::string({static_cast<char>(named), static_cast<char>(named >> 8),
                                               static_cast<char>(named >> 16), static_cast<char>(named >> 24)}));
  EXPECT_LT(packed.size(), text.size());
  EXPECT_NE(huffz({"-l", "small.hz"}).out.find(" named "), std::string::npos);
  EXPECT_NE(huffz({"-lv", "small.hz"}).out.find(" named:" + id + " "), std::string::npos);
  // -D is --tree.
  ASSERT_EQ(huffz({"-c", "-D", "dict.tree", "small"}).out, packed);
  std::remove(path("small").c_str());

  const std::string noTree = "huffz: small.hz: needs the tree " + id + " (give it with --tree)\n";
  const std::string otherTree = "huffz: small.hz: needs the tree " + id + ", not other.tree (the tree " + otherId + ")\n";
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-d", "small.hz"}, noTree},
           {{"-t", "small.hz"}, noTree},
           {{"-dc", "small.hz"}, noTree},
           {{"-d", "--tree", "other.tree", "small.hz"}, otherTree},
           {{"-dc", "-Dother.tree", "small.hz"}, otherTree},
       }) {
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, err) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_FALSE(exists("small")) << args[0];
  }
  EXPECT_EQ(huffz({"-t", "-Ddict.tree", "small.hz"}).status, 0);
  EXPECT_SAME_BYTES(huffz({"-dc", "--tree=dict.tree", "small.hz"}).out, text);
  ASSERT_EQ(huffz({"-d", "--tree", "dict.tree", "small.hz"}).status, 0);
  EXPECT_SAME_BYTES(read("small"), text);

  // A file that carries its tree (flag 0, the image in place of the
  // identifier), as --tree made them before, still expands on its own.
  std::string carried = packed;
  carried[5] = 0x01;
  carried.replace(18, 4, read("dict.tree"));
  write("carried.hz", carried);
  EXPECT_SAME_BYTES(huffz({"-dc", "carried.hz"}).out, text);
  EXPECT_NE(huffz({"-l", "carried.hz"}).out.find(" file "), std::string::npos);
}

// -b: one line a level asked, in zstd's manner, with the sizes that packing
// at that level gives; nothing is written beside the input.
TEST_F(HuffzLevelsTest, BenchmarkPrintsOneLineALevel) {
  const std::string text = mixed();
  write("text", text);
  const std::regex line(R"( ?(\d)#text +: +(\d+) -> +(\d+) \(x(\d+\.\d{3})\), +\d+\.\d MB/s, +\d+\.\d MB/s)");
  for (const auto& [args, levels] : std::vector<std::pair<std::vector<std::string>, std::vector<int>>>{
           {{"-b", "-i0", "text"}, {6}},
           {{"-b2", "-e4", "-i0", "-T1", "text"}, {2, 3, 4}},
           {{"-9", "-b", "-i0", "text"}, {9}},
           {{"-b1e1", "-i0", "-T3", "text"}, {1}},
       }) {
    const RunResult r = huffz(args);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::size_t count = 0;
    for (std::string printed; std::getline(lines, printed); ++count) {
      std::smatch fields;
      ASSERT_TRUE(std::regex_match(printed, fields, line)) << printed;
      ASSERT_LT(count, levels.size()) << printed;
      const int level = std::stoi(fields[1]);
      EXPECT_EQ(level, levels[count]);
      EXPECT_EQ(std::stoull(fields[2]), text.size());
      const std::size_t packed = huffz({"-" + std::to_string(level), "-c", "text"}).out.size();
      EXPECT_EQ(std::stoull(fields[3]), packed) << printed;
      EXPECT_NEAR(std::stod(fields[4]), static_cast<double>(text.size()) / static_cast<double>(packed), 0.001);
    }
    EXPECT_EQ(count, levels.size()) << args[0];
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"text"}));
  // A file that fails is said, and the others are timed all the same.
  const RunResult some = huffz({"-b", "-i0", "missing", "text"});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.err, "huffz: missing: No such file or directory\n");
  EXPECT_TRUE(std::regex_match(some.out.substr(0, some.out.size() - 1), line)) << some.out;
}

}  // namespace
