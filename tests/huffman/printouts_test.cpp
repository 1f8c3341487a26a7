// The printouts of pairs, frequency tables and code tables.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "huffman/codes.h"
#include "huffman/huffman_test_support.h"
#include "support/same_bytes.h"
#include "support/test_names.h"

using namespace huff;

namespace {

using huffman_test::filledCodeTable;
using huffman_test::leaf;
using huffman_test::node;

// Runs print with standard output redirected and returns what it wrote. GoogleTest allows one
// capture at a time, so print must not call captured itself.
template <typename Print>
std::string captured(Print print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

// The expected text has the symbol in upper-case hexadecimal without padding and the weight in
// signed decimal.
struct PairPrintCase {
  int symbol;
  std::int64_t weight;
  const char* expected;
};

class PairPrintTest : public testing::TestWithParam<PairPrintCase> {};

TEST_P(PairPrintTest, PrintsTheRootsPair) {
  const PairPrintCase& c = GetParam();
  EXPECT_EQ(captured([&] { pairPrint(leaf(c.symbol, c.weight)); }), c.expected);
  // An internal root prints the same way.
  EXPECT_EQ(captured([&] { pairPrint(node(leaf('x', 1), leaf('y', 2), c.symbol, c.weight)); }), c.expected);
}

// The rows cover one-digit and two-digit symbols, a negative weight, and weights on both sides of
// the 32-bit limit: 2147483647 is the largest signed 32-bit value, and 3000000000 would not
// survive being narrowed to it.
INSTANTIATE_TEST_SUITE_P(Cases, PairPrintTest,
                         testing::Values(PairPrintCase{'A', 5, "a = (41 5)\n"},
                                         PairPrintCase{255, -1, "a = (FF -1)\n"},
                                         PairPrintCase{0, 0, "a = (0 0)\n"},
                                         PairPrintCase{10, 17, "a = (A 17)\n"},
                                         PairPrintCase{0xE9, 2147483647, "a = (E9 2147483647)\n"},
                                         PairPrintCase{INTERNAL_SYMBOL, 3000000000LL, "a = (20 3000000000)\n"}),
                         [](const testing::TestParamInfo<PairPrintCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names
                           // and needs them unique, so a weight such as -1 cannot go in as plain
                           // decimal text.
                           return "Symbol" + testnames::number(info.param.symbol) + "_Weight" +
                                  testnames::number(info.param.weight);
                         });

// listForEach hands over untyped elements, so the lambda casts each back to a tree before printing
// it. The letters come out as their codes: 'a' is 97, or 61 in hexadecimal.
TEST(PairPrintTest, AsAListVisit) {
  List list = listCons(leaf('a', 2), listCons(leaf('b', 1), listNil()));
  EXPECT_EQ(captured([&] { listForEach(list, [](const void* t) { pairPrint(static_cast<BinTree>(t)); }); }),
            "a = (61 2)\na = (62 1)\n");
}

TEST(FrequencyDumpTest, OneLinePerIndex) {
  // The braces set every count to 0, so only the three entries assigned below differ. They include
  // both ends of the table, a negative count and one too large for 32 bits.
  FrequencyTable table{};
  table[97] = 2;
  table[255] = 3000000000LL;
  table[0] = -4;
  std::string expected;
  for (int i = 0; i < 256; ++i) {
    const std::string count = i == 97 ? "2" : i == 255 ? "3000000000" : i == 0 ? "-4" : "0";
    expected += "myfrqtable[" + std::to_string(i) + "] = " + count + " ; \n";
  }
  const std::string out = captured([&] { frequencyDump(&table, "myfrqtable"); });
  EXPECT_SAME_BYTES(out, expected);
  // Spells out one line in full, so the format, including the space before the newline, is also
  // checked apart from the loop that builds expected.
  EXPECT_NE(out.find("myfrqtable[97] = 2 ; \n"), std::string::npos);
}

// Zero counts are printed too: an empty table still gives all 256 lines.
TEST(FrequencyDumpTest, AllZeroTable) {
  const FrequencyTable table{};
  std::string expected;
  for (int i = 0; i < 256; ++i) expected += "t[" + std::to_string(i) + "] = 0 ; \n";
  EXPECT_SAME_BYTES(captured([&] { frequencyDump(&table, "t"); }), expected);
}

// codeTableDump takes no name argument, unlike frequencyDump and codeTableDumpAsCode, so the
// prefix is fixed.
TEST(CodeTableDumpTest, FixedNameEnctable) {
  const FrequencyTable counts = huffman_test::threeLetterTable();
  auto codes = huffman_test::codesOf(huffmanBuild(&counts));
  std::string expected;
  for (int i = 0; i < 256; ++i)
    expected += "enctable[" + std::to_string(i) + "] = " + huffman_test::entryText(*codes, i) + "\n";
  const std::string out = captured([&] { codeTableDump(codes.get()); });
  EXPECT_SAME_BYTES(out, expected);
  // The loop above takes its codes from the same table that is printed, so this line pins the
  // actual codes of a, b and c. The leading newline ties the match to the start of a line.
  EXPECT_NE(out.find("\nenctable[97] = 1\nenctable[98] = 01\nenctable[99] = 001\n"), std::string::npos);
}

TEST(CodeTableDumpTest, AsCode) {
  // Entries left as NULs read as empty strings, and they still get a strcpy line with empty
  // quotes.
  auto table = filledCodeTable('\0');
  std::strcpy((*table)[0].data(), "0101");
  std::strcpy((*table)[255].data(), "1");
  std::string expected;
  for (int i = 0; i < 256; ++i) {
    const char* code = i == 0 ? "0101" : i == 255 ? "1" : "";
    expected += "strcpy(name[" + std::to_string(i) + "], \"" + code + "\");\n";
  }
  const std::string out = captured([&] { codeTableDumpAsCode(table.get(), "name"); });
  EXPECT_SAME_BYTES(out, expected);
  const std::string first = "strcpy(name[0], \"0101\");\n";
  EXPECT_EQ(out.substr(0, first.size()), first);
}

// The printout must be bounded by the entry's size as well as by a NUL: entry 3 gives exactly
// CODE_LEN characters, and entry 4 follows on its own line, still empty.
TEST(CodeTableDumpTest, EntryWithoutItsNulStopsAtTheEntry) {
  auto table = filledCodeTable('\0');
  (*table)[3].fill('1');  // 2000 characters and no NUL
  const std::string out = captured([&] { codeTableDump(table.get()); });
  EXPECT_NE(out.find("enctable[3] = " + std::string(CODE_LEN, '1') + "\nenctable[4] = \n"), std::string::npos);
}

}  // namespace
