// The .hz header byte for byte, and every field of it damaged in turn: each
// damage is refused with its own fault, never expanded into wrong bytes.
#include <gtest/gtest.h>

#include "arraytree/treefile.h"
#include "huffman/fittree.h"
#include "hz/crc32.h"
#include "hz/format.h"
#include "hz_test_support.h"
#include "support/english_text.h"
#include "support/shipped_tree.h"

using namespace huff;

namespace {

using huff::HzFault;
using huff::HzTreeKind;

std::string bytesOf(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

TEST(HzHeader, LayoutOfTheWithTheBuiltInTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  const std::string file = packed("the", HzTreeKind::Builtin);
  // magic, version 1, no flags, length 3, CRC-32 of "the" (zlib: 0x3C456DE6), then huff's stream 1A 1E 05.
  EXPECT_EQ(file, bytesOf({0x89, 'H', 'Z', 0x0A, 1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xE6, 0x6D, 0x45, 0x3C,
                           0x1A, 0x1E, 0x05}));
}

TEST(HzHeader, AFittedTreeTravelsAsTheTreeFileImage) {
  const std::string text = textOf(testtext::englishLikeText(5000, 3));
  const std::string file = packed(text, HzTreeKind::Fitted);
  ASSERT_GT(file.size(), huff::HZ_FIXED_BYTES + TREE_FILE_BYTES);
  EXPECT_EQ(static_cast<unsigned char>(file[5]), huff::HZ_FLAG_TREE | huff::HZ_FLAG_FITTED);
  huff::HzTextScan scan;
  Stream in = streamOf(text);
  ASSERT_FALSE(huff::hzScanText(in.get(), nullptr, &scan).failed());
  arrayTree fitted;
  EXPECT_FALSE(huff::fitArrayTree(scan.counts, &fitted).failed());
  unsigned char image[TREE_FILE_BYTES];
  arrayTreeToImage(&fitted, image);
  EXPECT_EQ(file.substr(huff::HZ_FIXED_BYTES, TREE_FILE_BYTES),
            std::string(reinterpret_cast<const char*>(image), TREE_FILE_BYTES));
}

struct Damage {
  const char* what;
  std::size_t offset;
  unsigned char value;
  HzFault fault;
  huff::Refusal refusal = huff::Refusal::None;  // for a tree that is refused
};

TEST(HzHeader, EveryDamagedFieldIsRefused) {
  const std::string text = textOf(testtext::englishLikeText(20000, 5));
  const std::string good = packed(text, HzTreeKind::Fitted);
  const std::size_t tree = huff::HZ_FIXED_BYTES;
  const Damage damages[] = {
      {"magic", 0, 0x88, HzFault::NotHz},
      {"magic", 3, 0x0D, HzFault::NotHz},
      {"version", 4, 3, HzFault::Version},
      {"version", 4, 0, HzFault::Version},
      {"unknown flag", 5, 0x07, HzFault::Flags},
      {"fitted without a tree", 5, 0x02, HzFault::Flags},
      {"no tree flag", 5, 0x00, HzFault::LengthMismatch},
      {"length, low byte", 6, static_cast<unsigned char>(good[6] ^ 1), HzFault::LengthMismatch},
      {"length, high byte", 13, 0x80, HzFault::LengthMismatch},
      {"CRC-32", 14, static_cast<unsigned char>(good[14] ^ 0x10), HzFault::CrcMismatch},
      {"CRC-32, high byte", 17, static_cast<unsigned char>(good[17] ^ 0x80), HzFault::CrcMismatch},
      {"tree node count above 512", tree + 1, 0x7F, HzFault::Tree, huff::Refusal::CountAbove512},
      {"tree topNode out of range", tree + 5, 0x40, HzFault::Tree, huff::Refusal::TopOutOfRange},
      {"tree link out of range", tree + 6 + 2, 0x7F, HzFault::Tree, huff::Refusal::LeftOutOfRange},
  };
  for (const Damage& damage : damages) {
    std::string file = good;
    file[damage.offset] = static_cast<char>(damage.value);
    const Expanded outcome = expanded(file);
    EXPECT_EQ(outcome.result.fault, damage.fault) << damage.what;
    EXPECT_EQ(outcome.result.cause.refusal, damage.refusal) << damage.what;
    EXPECT_LE(outcome.text.size(), text.size()) << damage.what;
  }
}

// Every flip is caught with this text: its stream does not end on a byte
// border, so a trailer changed in any bit gives another length.
void expectEveryFlipCaught(HzTreeKind kind) {
  const std::string text = textOf(testtext::englishLikeText(50000, 9));
  const std::string good = packed(text, kind);
  const std::size_t stream = huff::hzHeaderBytes(kind);
  // The bits of the last data byte past the trailer's count are padding, so
  // only its lowest bit, always data, is flipped there.
  const std::size_t last = good.size() - 2;
  const std::pair<std::size_t, int> flips[] = {{stream, 0x01},     {stream, 0x80},  {stream + 1, 0xFF},
                                               {(stream + last) / 2, 0x10}, {last, 0x01}, {good.size() - 1, 0x01},
                                               {good.size() - 1, 0xFF}};
  for (const auto& [at, flip] : flips) {
    std::string file = good;
    file[at] = static_cast<char>(file[at] ^ flip);
    const HzFault fault = expanded(file).result.fault;
    EXPECT_TRUE(fault == HzFault::CrcMismatch || fault == HzFault::LengthMismatch)
        << "byte " << at << " xor " << flip << ": fault " << static_cast<int>(fault);
  }
}

TEST(HzHeader, AFlippedByteInTheStreamIsCaughtWithAFittedTree) { expectEveryFlipCaught(HzTreeKind::Fitted); }

TEST(HzHeader, AFlippedByteInTheStreamIsCaughtWithTheBuiltinTree) {
  SKIP_UNLESS_SHIPPED_BUILTIN_TREE();
  expectEveryFlipCaught(HzTreeKind::Builtin);
}

TEST(HzHeader, AFileCutShortIsRefusedWhereverItEnds) {
  const std::string text = textOf(testtext::englishLikeText(30000, 2));
  const std::string good = packed(text, HzTreeKind::Fitted);
  struct Cut {
    std::size_t length;
    HzFault fault;
  };
  const Cut cuts[] = {{0, HzFault::NotHz},       {3, HzFault::NotHz},
                      {4, HzFault::CutShort},    {5, HzFault::CutShort},
                      {17, HzFault::CutShort},   {18, HzFault::CutShort},
                      {1000, HzFault::CutShort}, {huff::HZ_FIXED_BYTES + TREE_FILE_BYTES, HzFault::CutShort},
                      {huff::HZ_FIXED_BYTES + TREE_FILE_BYTES + 1, HzFault::CutShort},
                      {good.size() / 2, HzFault::LengthMismatch},
                      {good.size() - 1, HzFault::LengthMismatch}};
  for (const Cut& cut : cuts) {
    EXPECT_EQ(expanded(good.substr(0, cut.length)).result.fault, cut.fault) << "cut at " << cut.length;
  }
  EXPECT_FALSE(expanded(good + "x").result.ok()) << "a byte appended";
}

TEST(HzHeader, AnEmptyTextIsTheTrailerAloneAndNothingElse) {
  const std::string good = packed("", HzTreeKind::Builtin);
  EXPECT_EQ(good.size(), huff::HZ_FIXED_BYTES + 1);
  EXPECT_EQ(good.back(), 8);
  EXPECT_TRUE(expanded(good).result.ok());
  EXPECT_EQ(expanded(good.substr(0, good.size() - 1)).result.fault, HzFault::CutShort);
  EXPECT_EQ(expanded(good.substr(0, good.size() - 1) + "\x07").result.fault, HzFault::LengthMismatch);
  EXPECT_EQ(expanded(good + "\x08").result.fault, HzFault::LengthMismatch);
  std::string wrongCrc = good;
  wrongCrc[17] = 0x3F;
  EXPECT_EQ(expanded(wrongCrc).result.fault, HzFault::CrcMismatch);
}

}  // namespace
