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

}  // namespace
