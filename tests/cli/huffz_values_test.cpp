// huffz --type and --delta as a user types them: the spellings and their
// refusals, the values that -lv and huffdump stat show, and the default that
// reads an .npy file's header.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/value_arrays.h"

namespace {

class HuffzValuesTest : public CliTest {};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::string textOf(const testvalues::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(HuffzValuesTest, TypesAreSpelledAsScriptsRelyOnThem) {
  write("weights", textOf(testvalues::bf16Weights(100000)));
  const std::string tryHelp = "\nTry 'huffz --help' for more information.\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
      {{"--type=f32le", "weights"},
       "--type: type 'f32le' is not one of u8, i16, u16, f16, bf16, i32, u32, f32, i64, u64, f64 (\"be\" after any but "
       "u8 for big-endian)"},
      {{"--type=u8be", "weights"},
       "--type: type 'u8be' is not one of u8, i16, u16, f16, bf16, i32, u32, f32, i64, u64, f64 (\"be\" after any but "
       "u8 for big-endian)"},
      {{"--type", "bf16", "--one-tree", "weights"}, "--type and --one-tree cannot be used together (values need frames)"},
      {{"--delta", "--builtin", "weights"}, "--delta and --builtin cannot be used together (values need frames)"},
      {{"--delta=1", "weights"}, "--delta takes no value"},
  };
  for (const auto& [args, message] : refusals) {
    const RunResult r = huffz(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "huffz: " + message + tryHelp) << args[0];
  }
  for (const char* type : {"u8", "i16", "u16", "f16", "bf16", "i32", "u32", "f32", "i64", "u64", "f64", "i16be",
                           "u16be", "f16be", "bf16be", "i32be", "u32be", "f32be", "i64be", "u64be", "f64be"}) {
    const RunResult r = huffz({"-c", std::string("--type=") + type, "weights"});
    EXPECT_EQ(r.status, 0) << type << ": " << r.err;
  }
}

TEST_F(HuffzValuesTest, ListingsAndStatShowTheValues) {
  const testvalues::Bytes weights = testvalues::bf16Weights(100000);
  write("weights", textOf(weights));
  write("weights.npy", textOf(testvalues::npyFile("'<f2'", weights)));
  write("wave", textOf(testvalues::bigEndianWave(100000)));
  ASSERT_EQ(huffz({"-k", "-9", "weights", "weights.npy"}).status, 0);
  ASSERT_EQ(huffz({"-k", "--type=i16be", "--delta", "wave"}).status, 0);
  ASSERT_EQ(huffz({"-k", "--type=u8", "-o", "asis.hz", "weights"}).status, 0);
  const RunResult listed = huffz({"-lv", "weights.hz", "weights.npy.hz", "wave.hz", "asis.hz"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::vector<std::string> lines = linesOf(listed.out);
  ASSERT_EQ(lines.size(), 6u) << listed.out;
  // The weights' high byte tells their low one's top bit: at -9 the low
  // plane takes its contexts from the plane above.
  EXPECT_NE(lines[1].find("  framed:u16+signlast/above "), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("  framed:f16+signlast/above "), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("  framed:i16be+delta "), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("  framed "), std::string::npos) << lines[4];
  // -l alone keeps its columns.
  EXPECT_NE(linesOf(huffz({"-l", "weights.hz"}).out)[1].find("  framed   "), std::string::npos);
  const RunResult stat = run("huffdump", {"stat", "weights.npy.hz"});
  ASSERT_EQ(stat.status, 0) << stat.err;
  EXPECT_EQ(linesOf(stat.out)[4], "values       u8 128, f16+signlast 200000");
  // A model whose contexts are the plane above shows its map as runs of them.
  EXPECT_NE(stat.out.find(" codes, above: \\x00 - "), std::string::npos) << stat.out;
  // Each frame is counted on the bytes it codes, the planes, whose codes no
  // fewer bits than their entropy can take.
  const std::vector<std::string> statLines = linesOf(stat.out);
  std::uint64_t textBytes = 0;
  for (std::size_t k = 6; k < statLines.size() && statLines[k].rfind("total", 0) != 0; ++k) {
    // A model's map follows the line of the frame that brings it.
    if (statLines[k].find("tree ") == 7) continue;
    std::istringstream words(statLines[k]);
    std::string number, kind, trees;
    std::uint64_t textOf = 0, stream = 0, header = 0;
    double bits = 0, entropy = 0;
    words >> number >> kind >> trees >> textOf >> stream >> header >> bits >> entropy;
    EXPECT_GE(bits + 1e-9, entropy) << statLines[k];
    EXPECT_LE(bits, 8.0) << statLines[k];
    textBytes += textOf;
  }
  EXPECT_EQ(textBytes, 128 + weights.size());
  EXPECT_EQ(huffz({"-t", "weights.hz", "weights.npy.hz", "wave.hz"}).status, 0);
}

}  // namespace
