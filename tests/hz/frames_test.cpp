// Files of frames of versions 2 and 3, which huffz wrote before context
// models and which still expand: the code lengths of a frame and their
// canonical tree, interleaved streams that end exactly at their counts,
// every frame kind, and damaged frames refused with the frame that is
// damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <random>
#include <tuple>

#include "arraytree/treecheck.h"
#include "codec/fastencode.h"
#include "codec/fastengine.h"
#include "codec/interleave.h"
#include "huffman/fittree.h"
#include "hz/crc32.h"
#include "hz/lengths.h"
#include "hz_test_support.h"
#include "hz_texts.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

using namespace huff;

namespace {

using huff::CodeLengths;
using huff::Failed;
using huff::HzFrameKind;

FrequencyTable countsOf(const std::string& text) {
  FrequencyTable counts{};
  for (const char byte : text) ++counts[static_cast<unsigned char>(byte)];
  return counts;
}

TEST(HzLengths, OptimalLengthsCodeAsWellAsTheFittedTree) {
  const std::string texts[] = {english(200000, 1), restricted(50000, 0, 256, 2), restricted(50000, 'a', 3, 3),
                               std::string(1000, 'x') + "y"};
  for (const std::string& text : texts) {
    const FrequencyTable counts = countsOf(text);
    const CodeLengths lengths = huff::hzOptimalLengths(counts);
    arrayTree fitted;
    EXPECT_FALSE(huff::fitArrayTree(counts, &fitted).failed());
    EXPECT_LE(huff::codeLengthsBits(counts, lengths), huff::codeLengthsBits(counts, huff::codeLengthsOfTree(fitted)));
    EXPECT_FALSE(huff::codeLengthsCheck(lengths).failed());
  }
  // With every byte present both are Huffman codes over the same leaves: the same bits.
  const FrequencyTable all = countsOf(restricted(100000, 0, 256, 4));
  arrayTree fitted;
  EXPECT_FALSE(huff::fitArrayTree(all, &fitted).failed());
  EXPECT_EQ(huff::codeLengthsBits(all, huff::hzOptimalLengths(all)), huff::codeLengthsBits(all, huff::codeLengthsOfTree(fitted)));
  // One byte value: two codes of one bit, since a tree needs two leaves.
  const CodeLengths one = huff::hzOptimalLengths(countsOf(std::string(10, '\0')));
  EXPECT_EQ(one[0], 1);
  EXPECT_EQ(one[1], 1);
}

TEST(HzLengths, StoredLengthsAndTheCanonicalTreeRoundTrip) {
  CodeLengths two{};
  two['a'] = 1;
  two['b'] = 1;
  CodeLengths chain{};  // as deep as a tree of 256 leaves gets
  for (int byte = 0; byte < 255; ++byte) chain[byte] = byte + 1;
  chain[255] = 255;
  CodeLengths flat{};
  flat.fill(8);
  const CodeLengths cases[] = {two, chain, flat, huff::hzOptimalLengths(countsOf(english(100000, 5)))};
  for (const CodeLengths& lengths : cases) {
    std::vector<std::uint8_t> stored;
    huff::hzPutLengths(lengths, &stored);
    EXPECT_EQ(huff::HZ_LENGTHS_HEAD_BYTES + huff::hzLengthsRestBytes(std::span(stored).first<huff::HZ_LENGTHS_HEAD_BYTES>()),
              stored.size());
    CodeLengths read{};
    EXPECT_FALSE(huff::hzGetLengths(stored, &read).failed());
    EXPECT_EQ(read, lengths);
    arrayTree tree;
    huff::hzCanonicalTree(lengths, &tree);
    EXPECT_FALSE(arrayTreeCheck(&tree).failed());
    EXPECT_EQ(huff::codeLengthsOfTree(tree), lengths);
  }
  std::vector<std::uint8_t> flatStored;
  huff::hzPutLengths(flat, &flatStored);
  EXPECT_EQ(flatStored.size(), huff::HZ_LENGTHS_HEAD_BYTES);  // one length for all: no bits each
  // Canonical order: the shorter code, then the smaller byte, to the left.
  CodeLengths mixed{};
  mixed['c'] = 1;
  mixed['a'] = 2;
  mixed['b'] = 2;
  arrayTree tree;
  huff::hzCanonicalTree(mixed, &tree);
  const arrayTreeNode& root = tree.arrayTree[tree.topNode];
  EXPECT_EQ(tree.arrayTree[root.Left].Node, 'c');
  EXPECT_EQ(tree.arrayTree[tree.arrayTree[root.Right].Left].Node, 'a');
}

TEST(HzLengths, UnsoundStoredLengthsAreRefused) {
  const auto stored = [](std::initializer_list<std::pair<int, int>> lengths, int width, int shortest) {
    std::vector<std::uint8_t> bytes(huff::HZ_LENGTHS_HEAD_BYTES);
    std::uint32_t pending = 0;
    int count = 0;
    for (const auto& [byte, length] : lengths) {
      bytes[byte / 8] = static_cast<std::uint8_t>(bytes[byte / 8] | 1 << (byte % 8));
      pending |= static_cast<std::uint32_t>(length - shortest) << count;
      count += width;
    }
    bytes[huff::HZ_LENGTHS_MAP_BYTES] = static_cast<std::uint8_t>(shortest);
    bytes[huff::HZ_LENGTHS_MAP_BYTES + 1] = static_cast<std::uint8_t>(width);
    for (; count > 0; count -= 8, pending >>= 8) bytes.push_back(static_cast<std::uint8_t>(pending));
    return bytes;
  };
  using huff::Refusal;
  const std::pair<std::vector<std::uint8_t>, Refusal> cases[] = {
      {stored({{'a', 1}, {'b', 2}}, 1, 1), Refusal::NotWhole},                  // a leaf missing
      {stored({{'a', 1}, {'b', 1}, {'c', 1}}, 0, 1), Refusal::NotWhole},        // one leaf too many
      {stored({{'a', 1}}, 0, 1), Refusal::FewerThanTwoCodes},
      {stored({{'a', 1}, {'b', 1}}, 0, 0), Refusal::LengthsUnsound},            // a length of 0
      {stored({{'a', 1}, {'b', 1}}, 9, 1), Refusal::LengthsUnsound},
      {stored({{'a', 255}, {'b', 255}}, 1, 255), Refusal::NotWhole},
  };
  const auto refusalOf = [](std::span<const std::uint8_t> bytes) {
    CodeLengths lengths{};
    lengths.fill(7);
    const huff::Failure found = huff::hzGetLengths(bytes, &lengths);
    EXPECT_EQ(found.code, huff::Failed::LengthsRefused);
    EXPECT_EQ(lengths[0], 7) << "refused lengths leave the result untouched";
    return found.refusal;
  };
  for (const auto& [bytes, refusal] : cases) {
    EXPECT_EQ(refusalOf(bytes), refusal) << static_cast<int>(refusal);
  }
  std::vector<std::uint8_t> padded = stored({{'a', 1}, {'b', 2}, {'c', 2}}, 1, 1);
  padded.back() = static_cast<std::uint8_t>(padded.back() | 0x80);  // a padding bit set
  EXPECT_EQ(refusalOf(padded), Refusal::LengthsUnsound);
  const std::vector<std::uint8_t> whole = stored({{'a', 1}, {'b', 2}, {'c', 2}}, 1, 1);
  EXPECT_EQ(refusalOf(std::span(whole).first(whole.size() - 1)), Refusal::LengthsCutShort);
  EXPECT_EQ(refusalOf(std::span(whole).first(huff::HZ_LENGTHS_HEAD_BYTES - 1)), Refusal::LengthsCutShort);
}

// A file of version 3, as huffz wrote them before context models: one
// frame of its own tree's code lengths and three interleaved streams.
std::string interleavedFile(const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const CodeLengths lengths = huff::hzOptimalLengths(countsOf(text));
  arrayTree tree;
  huff::hzCanonicalTree(lengths, &tree);
  auto encoder = std::make_unique<huff::FastEncoder>();
  huff::fastEncoderInit(encoder.get(), &tree);
  std::vector<std::uint8_t> streams(huff::interleavedEncodeBound<huff::HZ_FRAME_STREAMS>(text.size()));
  huff::HzStreamBits bits{};
  const huff::InterleavedEncodeResult coded =
      huff::interleavedEncode<huff::HZ_FRAME_STREAMS>(encoder.get(), std::span(bytes, text.size()), streams, &bits);
  EXPECT_TRUE(coded.complete);
  huff::HzHeader header;
  header.tree = huff::HzTreeKind::Framed;
  header.version = huff::HZ_VERSION_STREAMS;
  header.length = text.size();
  header.crc = huff::crc32Update(0, std::span(bytes, text.size()));
  const std::vector<std::uint8_t> fixed = huff::hzEncodeHeader(header);
  std::vector<std::uint8_t> stored;
  huff::hzPutLengths(lengths, &stored);
  std::vector<std::uint8_t> frame;
  huff::hzPutFrameHeader(HzFrameKind::Own, text.size(), bits, stored, &frame);
  std::string file(fixed.begin(), fixed.end());
  file.append(frame.begin(), frame.end());
  file.append(streams.begin(), streams.begin() + static_cast<std::ptrdiff_t>(coded.produced));
  return file;
}

// A frame of interleaved streams is sound only where every stream ends
// exactly at its count with 0 bits after it, and a count is refused before
// any stream is read where its part could not take that many bits.
TEST(HzFrames, InterleavedStreamsEndExactlyWhereTheirCountsSay) {
  const std::string text = english(60000, 70);
  const std::string good = interleavedFile(text);
  ASSERT_EQ(good[4], huff::HZ_VERSION_STREAMS);
  const Expanded back = expanded(good);
  ASSERT_FALSE(back.result.failed());
  EXPECT_SAME_BYTES(back.text, text);
  // The one frame: kind, length (3 bytes), the streams' bits (3 bytes each), code lengths, streams.
  const std::size_t frame = huff::HZ_FIXED_BYTES;
  ASSERT_EQ(static_cast<int>(good[frame]), static_cast<int>(HzFrameKind::Own));
  std::uint64_t bits[3] = {};
  for (int k = 0; k < 3; ++k) {
    const std::size_t at = frame + 4 + 3 * k;
    ASSERT_GE(static_cast<unsigned char>(good[at + 1]), 0x80u);
    ASSERT_LT(static_cast<unsigned char>(good[at + 2]), 0x80u);
    bits[k] = (good[at] & 0x7F) | (std::uint64_t{static_cast<unsigned char>(good[at + 1]) & 0x7Fu} << 7) |
              (std::uint64_t{static_cast<unsigned char>(good[at + 2])} << 14);
  }
  const auto withBits = [&](int stream, std::uint64_t value) {
    std::string file = good;
    const std::size_t at = frame + 4 + 3 * stream;
    file[at] = static_cast<char>((value & 0x7F) | 0x80);
    file[at + 1] = static_cast<char>(((value >> 7) & 0x7F) | 0x80);
    file[at + 2] = static_cast<char>(value >> 14);
    return file;
  };
  struct Case {
    const char* what;
    std::string file;
    huff::Refusal refusal;
  };
  const std::size_t part = text.size() / 3;
  const Case cases[] = {
      {"a count below its part's bytes", withBits(1, part - 1), huff::Refusal::FrameStreamSize},
      {"a count past 255 bits a byte", withBits(2, 255 * (part + 1) + 1), huff::Refusal::FrameStreamSize},
      {"a stream one bit longer", withBits(0, bits[0] + 1), huff::Refusal::FrameExpandsShort},
      {"a stream one bit shorter", withBits(1, bits[1] - 1), huff::Refusal::FrameExpandsShort},
  };
  for (const Case& damage : cases) {
    const huff::Failure result = expanded(damage.file).result;
    // A count that moves a stream's end by a byte moves the frame's end too: cut short, or bytes follow.
    if (result.code != Failed::Frame) {
      EXPECT_TRUE(result.code == Failed::CutShort || result.code == Failed::TrailingBytes) << damage.what;
      continue;
    }
    EXPECT_EQ(result.frame, 1u) << damage.what;
    EXPECT_EQ(result.refusal, damage.refusal) << damage.what;
  }
  // A 1 bit after the last code of a stream (in its last byte) is refused.
  for (int k = 0; k < 3; ++k) {
    if (bits[k] % 8 == 0) continue;
    std::size_t end = good.size();
    for (int later = 2; later > k; --later) end -= (bits[later] + 7) / 8;
    std::string file = good;
    file[end - 1] = static_cast<char>(file[end - 1] | 0x80);
    const huff::Failure result = expanded(file).result;
    EXPECT_EQ(result.code, Failed::Frame) << "stream " << k;
    EXPECT_EQ(result.refusal, huff::Refusal::FrameExpandsShort) << "stream " << k;
  }
}

// ---- Frames put together by hand, for every kind and every damage ----

void putVarint(std::string* bytes, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) *bytes += static_cast<char>(value | 0x80);
  *bytes += static_cast<char>(value);
}

// huff's stream of text with tree.
std::string streamOf(const std::string& text, const arrayTree& tree) {
  Stream in = ::streamOf(text);
  Stream out(std::tmpfile());
  EXPECT_EQ(fastCompressStreams(&tree, in.get(), out.get(), 1, nullptr).code, Failed::None);
  return contentsOf(out.get());
}

struct HandFrame {
  HzFrameKind kind;
  std::string text;
  CodeLengths lengths;  // for Own
};

struct HandFile {
  std::string bytes;
  std::vector<std::size_t> frameStarts;
};

HandFile handFile(const std::vector<HandFrame>& frames) {
  std::string whole;
  for (const HandFrame& frame : frames) whole += frame.text;
  huff::HzHeader header;
  header.tree = huff::HzTreeKind::Framed;
  header.version = huff::HZ_VERSION_FRAMES;  // frames of one stream each, as made here
  header.length = whole.size();
  header.crc = huff::crc32Update(0, std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
  const std::vector<std::uint8_t> fixed = huff::hzEncodeHeader(header);
  HandFile file{std::string(fixed.begin(), fixed.end()), {}};
  arrayTree tree = mytree_data;
  for (const HandFrame& frame : frames) {
    if (frame.kind == HzFrameKind::Own) huff::hzCanonicalTree(frame.lengths, &tree);
    if (frame.kind == HzFrameKind::Builtin) tree = mytree_data;
    const std::string stream = streamOf(frame.text, tree);
    file.frameStarts.push_back(file.bytes.size());
    file.bytes += static_cast<char>(frame.kind);
    putVarint(&file.bytes, frame.text.size());
    putVarint(&file.bytes, stream.size());
    if (frame.kind == HzFrameKind::Own) {
      std::vector<std::uint8_t> stored;
      huff::hzPutLengths(frame.lengths, &stored);
      file.bytes.append(stored.begin(), stored.end());
    }
    file.bytes += stream;
  }
  return file;
}

TEST(HzFrames, EveryFrameKindExpands) {
  const std::string a = english(5000, 50);
  const std::string b = restricted(3000, 'a', 5, 51);
  const HandFile file = handFile({{HzFrameKind::Builtin, a, {}},
                                  {HzFrameKind::Previous, b, {}},
                                  {HzFrameKind::Own, b, huff::hzOptimalLengths(countsOf(b))},
                                  {HzFrameKind::Previous, "abcde", {}},
                                  {HzFrameKind::Own, a, huff::hzOptimalLengths(countsOf(a))},
                                  {HzFrameKind::Builtin, "x", {}}});
  const Expanded back = expanded(file.bytes);
  EXPECT_FALSE(back.result.failed());
  EXPECT_SAME_BYTES(back.text, a + b + b + "abcde" + a + "x");
}

struct FrameDamage {
  const char* what;
  std::size_t frame;   // whose header is damaged
  std::size_t offset;  // from the frame's start
  int value;           // the new byte, or -1 for the old one with its lowest bit flipped
  Failed fault;
  huff::Refusal refusal = huff::Refusal::None;  // for Frame faults
};

TEST(HzFrames, DamagedFramesAreRefusedWithTheFrameThatIsDamaged) {
  const std::string a = english(5000, 60);
  const std::string b = restricted(3000, 'a', 5, 61);
  const HandFile good = handFile({{HzFrameKind::Own, a, huff::hzOptimalLengths(countsOf(a))},
                                  {HzFrameKind::Previous, a, {}},
                                  {HzFrameKind::Own, b, huff::hzOptimalLengths(countsOf(b))}});
  ASSERT_FALSE(expanded(good.bytes).result.failed());
  const FrameDamage damages[] = {
      {"kind unknown", 1, 0, 3, Failed::Frame, huff::Refusal::FrameTreeKind},
      {"the first frame takes the tree before", 0, 0, 2, Failed::Frame, huff::Refusal::FrameNoTreeBefore},
      {"length 0", 2, 1, 0, Failed::Frame, huff::Refusal::FrameLength},
      {"length past the original", 2, 2, 0x7F, Failed::LengthMismatch},  // 3000 becomes 16000-odd
      {"stream size 1", 1, 3, 1, Failed::Frame, huff::Refusal::FrameStreamSize},
      {"lengths: a byte without a code mapped", 2, 5, 0xFF, Failed::Frame, huff::Refusal::NotWhole},
      {"lengths: shortest 0", 2, 5 + huff::HZ_LENGTHS_MAP_BYTES, 0, Failed::Frame, huff::Refusal::LengthsUnsound},
  };
  for (const FrameDamage& damage : damages) {
    std::string file = good.bytes;
    char& byte = file[good.frameStarts[damage.frame] + damage.offset];
    byte = static_cast<char>(damage.value >= 0 ? damage.value : byte ^ 1);
    const Expanded outcome = expanded(file);
    EXPECT_EQ(outcome.result.code, damage.fault) << damage.what;
    if (damage.fault == Failed::Frame) {
      EXPECT_EQ(outcome.result.frame, damage.frame + 1) << damage.what;
      EXPECT_EQ(outcome.result.refusal, damage.refusal) << damage.what;
    }
  }
  // A flipped bit in a stream: that frame's length or the CRC-32 gives it away.
  for (std::size_t frame = 0; frame < good.frameStarts.size(); ++frame) {
    const std::size_t end = frame + 1 < good.frameStarts.size() ? good.frameStarts[frame + 1] : good.bytes.size();
    std::string file = good.bytes;
    file[end - 40] = static_cast<char>(file[end - 40] ^ 0x04);
    const huff::Failure result = expanded(file).result;
    EXPECT_TRUE(result.code == Failed::CrcMismatch || (result.code == Failed::Frame && result.frame == frame + 1))
        << "frame " << frame + 1 << ": fault " << static_cast<int>(result.code);
    std::string trailer = good.bytes;
    trailer[end - 1] = 0;
    const huff::Failure lastByte = expanded(trailer).result;
    EXPECT_EQ(lastByte.code, Failed::Frame) << "frame " << frame + 1;
    EXPECT_EQ(lastByte.refusal, huff::Refusal::FrameLastByte) << "frame " << frame + 1;
  }
  // Cut short anywhere, or with bytes after the last frame.
  for (const std::size_t cut : {good.frameStarts[0], good.frameStarts[0] + 1, good.frameStarts[0] + 10,
                                good.frameStarts[1] - 1, good.frameStarts[2] + 3, good.bytes.size() - 1}) {
    EXPECT_EQ(expanded(good.bytes.substr(0, cut)).result.code, Failed::CutShort) << "cut at " << cut;
  }
  const huff::Failure after = expanded(good.bytes + "xyz").result;
  EXPECT_EQ(after.code, Failed::TrailingBytes);
  EXPECT_EQ(after.value, 3u);
}

}  // namespace
