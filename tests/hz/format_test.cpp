// The .hz header byte for byte, and every field of it damaged in turn: each
// damage is refused with its own fault, never expanded into wrong bytes.
#include <gtest/gtest.h>

#include "arraytree/treefile.h"
#include "huffman/fittree.h"
#include "hz/crc32.h"
#include "hz/header.h"
#include "hz_test_support.h"
#include "support/english_text.h"
#include "support/shipped_tree.h"

using namespace huff;

namespace {

using huff::Failed;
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
  ASSERT_FALSE(scanOf(in, &scan).failed());
  arrayTree fitted;
  EXPECT_FALSE(huff::fitArrayTree(scan.counts, &fitted).failed());
  unsigned char image[TREE_FILE_BYTES];
  arrayTreeToImage(&fitted, image);
  EXPECT_EQ(file.substr(huff::HZ_FIXED_BYTES, TREE_FILE_BYTES),
            std::string(reinterpret_cast<const char*>(image), TREE_FILE_BYTES));
}

// A tree named by its identifier: 4 bytes in place of the image, the CRC-32
// of that image; the stream needs the tree given again, and until then the
// file is refused with the identifier it needs.
TEST(HzHeader, ANamedTreeTravelsAsItsIdentifier) {
  const std::string text = textOf(testtext::englishLikeText(5000, 4));
  const std::string file = packed(text, HzTreeKind::Named);
  EXPECT_EQ(static_cast<unsigned char>(file[5]), huff::HZ_FLAG_NAMED);
  huff::HzTextScan scan;
  Stream in = streamOf(text);
  ASSERT_FALSE(scanOf(in, &scan).failed());
  arrayTree fitted;
  ASSERT_FALSE(huff::fitArrayTree(scan.counts, &fitted).failed());
  std::array<std::uint8_t, TREE_FILE_BYTES> image{};
  arrayTreeToImage(&fitted, image.data());
  const std::uint32_t id = huff::crc32Update(0, image);
  EXPECT_EQ(huff::hzTreeId(fitted), id);
  EXPECT_EQ(file.substr(huff::HZ_FIXED_BYTES, 4), bytesOf({static_cast<int>(id & 0xFF), static_cast<int>((id >> 8) & 0xFF),
                                                           static_cast<int>((id >> 16) & 0xFF), static_cast<int>(id >> 24)}));

  Stream packedIn = streamOf(file);
  huff::HzHeader header;
  ASSERT_FALSE(huff::hzReadHeader(packedIn.get(), &header).failed());
  EXPECT_EQ(header.tree, HzTreeKind::Named);
  EXPECT_EQ(header.treeId, id);
  EXPECT_EQ(ftell(packedIn.get()), static_cast<long>(huff::hzHeaderBytes(HzTreeKind::Named)));
  arrayTree tree;
  EXPECT_EQ(huff::hzTreeOf(header, &tree), (huff::Failure{.code = huff::Failed::TreeNeeded, .value = id}));
  const Expanded refused = expanded(file);
  EXPECT_EQ(refused.result.code, huff::Failed::TreeNeeded);
  EXPECT_EQ(refused.text, "");
  // Its frame is walked without the tree: the stream's size, no lengths.
  huff::HzFrameWalk walk(packedIn.get(), header);
  huff::HzFrameRecord frame;
  ASSERT_FALSE(walk.next(&frame).failed());
  EXPECT_TRUE(walk.done());
  EXPECT_EQ(frame.streamBytes, file.size() - huff::hzHeaderBytes(HzTreeKind::Named));
  // Given the tree it names, it expands; another tree is refused.
  arrayTree named = huff::mytree_data;
  ASSERT_FALSE(huff::arrayTreeLoadImage(&named, image).failed());
  const arrayTree other = huff::mytree_data;
  EXPECT_EQ(huff::hzTakeNamedTree(&header, &other), (huff::Failure{.code = huff::Failed::TreeNeeded, .value = id}));
  EXPECT_EQ(header.tree, HzTreeKind::Named);
  ASSERT_FALSE(huff::hzTakeNamedTree(&header, &named).failed());
  EXPECT_EQ(header.tree, HzTreeKind::File);
  EXPECT_EQ(header.treeImage, image);
  std::rewind(packedIn.get());
  huff::HzHeader skipped;
  ASSERT_FALSE(huff::hzReadHeader(packedIn.get(), &skipped).failed());
  Stream out(std::tmpfile());
  EXPECT_FALSE(huff::hzExpand(packedIn.get(), header, out.get()).failed());
  EXPECT_EQ(contentsOf(out.get()), text);
  // The flag goes alone, and the file ends after the identifier at the soonest.
  for (const int flags : {0x05, 0x06, 0x07}) {
    std::string damaged = file;
    damaged[5] = static_cast<char>(flags);
    EXPECT_EQ(expanded(damaged).result.code, huff::Failed::Flags) << flags;
  }
  EXPECT_EQ(expanded(file.substr(0, huff::HZ_FIXED_BYTES + 3)).result.code, huff::Failed::CutShort);
}

struct Damage {
  const char* what;
  std::size_t offset;
  unsigned char value;
  Failed fault;
  huff::Refusal refusal = huff::Refusal::None;  // for a tree that is refused
};

TEST(HzHeader, EveryDamagedFieldIsRefused) {
  const std::string text = textOf(testtext::englishLikeText(20000, 5));
  const std::string good = packed(text, HzTreeKind::Fitted);
  const std::size_t tree = huff::HZ_FIXED_BYTES;
  const Damage damages[] = {
      {"magic", 0, 0x88, Failed::NotHz},
      {"magic", 3, 0x0D, Failed::NotHz},
      {"version", 4, 5, Failed::Version},
      {"version", 4, 0, Failed::Version},
      {"unknown flag", 5, 0x07, Failed::Flags},
      {"fitted without a tree", 5, 0x02, Failed::Flags},
      {"no tree flag", 5, 0x00, Failed::LengthMismatch},
      {"length, low byte", 6, static_cast<unsigned char>(good[6] ^ 1), Failed::LengthMismatch},
      {"length, high byte", 13, 0x80, Failed::LengthMismatch},
      {"CRC-32", 14, static_cast<unsigned char>(good[14] ^ 0x10), Failed::CrcMismatch},
      {"CRC-32, high byte", 17, static_cast<unsigned char>(good[17] ^ 0x80), Failed::CrcMismatch},
      {"tree node count above 512", tree + 1, 0x7F, Failed::TreeRefused, huff::Refusal::CountAbove512},
      {"tree topNode out of range", tree + 5, 0x40, Failed::TreeRefused, huff::Refusal::TopOutOfRange},
      {"tree link out of range", tree + 6 + 2, 0x7F, Failed::TreeRefused, huff::Refusal::LeftOutOfRange},
  };
  for (const Damage& damage : damages) {
    std::string file = good;
    file[damage.offset] = static_cast<char>(damage.value);
    const Expanded outcome = expanded(file);
    EXPECT_EQ(outcome.result.code, damage.fault) << damage.what;
    EXPECT_EQ(outcome.result.refusal, damage.refusal) << damage.what;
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
    const Failed fault = expanded(file).result.code;
    EXPECT_TRUE(fault == Failed::CrcMismatch || fault == Failed::LengthMismatch)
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
    Failed fault;
  };
  const Cut cuts[] = {{0, Failed::NotHz},       {3, Failed::NotHz},
                      {4, Failed::CutShort},    {5, Failed::CutShort},
                      {17, Failed::CutShort},   {18, Failed::CutShort},
                      {1000, Failed::CutShort}, {huff::HZ_FIXED_BYTES + TREE_FILE_BYTES, Failed::CutShort},
                      {huff::HZ_FIXED_BYTES + TREE_FILE_BYTES + 1, Failed::CutShort},
                      {good.size() / 2, Failed::LengthMismatch},
                      {good.size() - 1, Failed::LengthMismatch}};
  for (const Cut& cut : cuts) {
    EXPECT_EQ(expanded(good.substr(0, cut.length)).result.code, cut.fault) << "cut at " << cut.length;
  }
  EXPECT_TRUE(expanded(good + "x").result.failed()) << "a byte appended";
}

// A version-1 stream that ends before its text has the header's length is
// refused, whatever its last bytes: the last code may run past the end of
// the input, into nothing.
TEST(HzHeader, AStreamThatEndsBeforeItsTextIsRefused) {
  const std::string header = packed(std::string(50, 'e'), HzTreeKind::Builtin).substr(0, huff::HZ_FIXED_BYTES);
  for (int data = 0; data < 256; ++data) {
    for (int trailer = 0; trailer <= 9; ++trailer) {
      for (const std::string& before : {std::string(), std::string(3, '\xFF'), std::string(40, '\x00')}) {
        const std::string file = header + before + static_cast<char>(data) + static_cast<char>(trailer);
        const Failed fault = expanded(file).result.code;
        EXPECT_EQ(fault, Failed::LengthMismatch) << "data " << data << ", trailer " << trailer << ", " << before.size();
      }
    }
  }
}

TEST(HzHeader, AnEmptyTextIsTheTrailerAloneAndNothingElse) {
  const std::string good = packed("", HzTreeKind::Builtin);
  EXPECT_EQ(good.size(), huff::HZ_FIXED_BYTES + 1);
  EXPECT_EQ(good.back(), 8);
  EXPECT_FALSE(expanded(good).result.failed());
  EXPECT_EQ(expanded(good.substr(0, good.size() - 1)).result.code, Failed::CutShort);
  EXPECT_EQ(expanded(good.substr(0, good.size() - 1) + "\x07").result.code, Failed::LengthMismatch);
  EXPECT_EQ(expanded(good + "\x08").result.code, Failed::TrailingBytes);
  std::string wrongCrc = good;
  wrongCrc[17] = 0x3F;
  EXPECT_EQ(expanded(wrongCrc).result.code, Failed::CrcMismatch);
}

}  // namespace
