// Files of frames: the code lengths of a frame and their canonical tree, the
// block chooser's cuts on texts whose statistics change at known places,
// round trips on one and several threads, every frame kind, and damaged
// frames refused with the frame that is damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <random>
#include <tuple>

#include "arraytree/treecheck.h"
#include "codec/fastengine.h"
#include "huffman/fittree.h"
#include "hz/crc32.h"
#include "hz/lengths.h"
#include "hz/levels.h"
#include "hz/plan.h"
#include "hz_test_support.h"
#include "support/english_text.h"
#include "support/same_bytes.h"

using namespace huff;

namespace {

using huff::CodeLengths;
using huff::Failed;
using huff::HzFrameKind;

std::string english(std::size_t size, std::uint64_t seed) { return textOf(testtext::englishLikeText(size, seed)); }

// Seeded bytes drawn evenly from the first `alphabet` values from `base`.
std::string restricted(std::size_t size, int base, int alphabet, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(base + static_cast<int>(random() % alphabet));
  return bytes;
}

// Seeded bytes from base up, value k with probability 2^-(k+1) (the last
// takes what is left): Huffman lengths of 1, 2, 3... that chance does not move.
std::string halving(std::size_t size, int base, int alphabet, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    const int k = std::countr_zero(static_cast<std::uint32_t>(random()) | 1u << 31);
    byte = static_cast<char>(base + std::min(k, alphabet - 1));
  }
  return bytes;
}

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
    const huff::HzTreeCost cost = huff::hzOptimalCost(counts);
    EXPECT_EQ(cost.codeBits, huff::codeLengthsBits(counts, lengths));
    EXPECT_EQ(cost.lengthsBytes, huff::hzLengthsBytes(lengths));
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
    EXPECT_EQ(stored.size(), huff::hzLengthsBytes(lengths));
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
  EXPECT_EQ(huff::hzLengthsBytes(flat), huff::HZ_LENGTHS_HEAD_BYTES);  // one length for all: no bits each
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

// The offsets where the planned frames change tree.
std::vector<std::uint64_t> treeChanges(const huff::HzFramePlan& plan) {
  std::vector<std::uint64_t> changes;
  std::uint64_t at = 0;
  for (const huff::HzFrame& frame : plan.frames) {
    if (frame.kind != HzFrameKind::Previous && at > 0) changes.push_back(at);
    at += frame.length;
  }
  return changes;
}

TEST(HzFrames, CutsLandWhereTheStatisticsChange) {
  const std::string parts[] = {english(300000, 11), restricted(200000, 0, 256, 12), english(250000, 13),
                               halving(150000, '0', 10, 14), restricted(260000, 0x80, 64, 15)};
  std::string text;
  std::vector<std::uint64_t> expected;
  for (const std::string& part : parts) {
    if (!text.empty()) expected.push_back(text.size());
    text += part;
  }
  huff::HzTextScan scan;
  const std::string file = framed(text, &scan);
  const std::vector<std::uint64_t> changes = treeChanges(scan.frames);
  // A piece that straddles a change may be a frame of its own (neither
  // side's tree suits it), so a change gets one cut or two, each within a
  // piece of it, and there are no others.
  const auto near = [](std::uint64_t a, std::uint64_t b) { return (a > b ? a - b : b - a) <= huff::HZ_PIECE_BYTES; };
  for (const std::uint64_t change : expected) {
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](std::uint64_t cut) { return near(cut, change); }))
        << "no cut near the change at " << change;
  }
  for (const std::uint64_t cut : changes) {
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [&](std::uint64_t change) { return near(cut, change); }))
        << "a cut at " << cut << " where nothing changes";
  }
  const Expanded back = expanded(file);
  EXPECT_FALSE(back.result.failed());
  EXPECT_SAME_BYTES(back.text, text);
}

TEST(HzFrames, SteadyTextKeepsOneTreeAndCostsNoMoreThanTheFittedTree) {
  const std::string text = english(3 << 20, 21);
  huff::HzTextScan scan;
  const std::string file = framed(text, &scan);
  EXPECT_TRUE(treeChanges(scan.frames).empty());
  ASSERT_EQ(scan.frames.frames.size(), 3u);  // one frame a MiB, all with the first one's tree
  EXPECT_EQ(scan.frames.frames[0].kind, HzFrameKind::Own);
  EXPECT_LE(file.size(), packed(text, huff::HzTreeKind::Fitted).size());
  EXPECT_SAME_BYTES(expanded(file).text, text);
}

// The frames of a file as its headers describe them (kind, text length, the
// code lengths of a tree of its own), in one checksum: what the planner
// chose, whatever the layout of the streams.
std::uint32_t frameChoices(const std::string& file, std::size_t* frames) {
  Stream in = streamOf(file);
  huff::HzHeader header;
  EXPECT_FALSE(huff::hzReadHeader(in.get(), &header).failed());
  huff::HzFrameWalk walk(in.get(), header);
  std::uint32_t crc = 0;
  *frames = 0;
  for (huff::HzFrameRecord frame; !walk.done(); ++*frames) {
    EXPECT_FALSE(walk.next(&frame).failed());
    std::vector<std::uint8_t> choice{static_cast<std::uint8_t>(frame.kind)};
    for (int shift = 0; shift < 64; shift += 8) choice.push_back(static_cast<std::uint8_t>(frame.textBytes >> shift));
    if (frame.kind == huff::HzFrameKind::Own) {
      for (const int length : frame.lengths) choice.push_back(static_cast<std::uint8_t>(length));
    }
    crc = huff::crc32Update(crc, choice);
  }
  return crc;
}

TEST(HzFrames, TheBytesAreTheSameOnAnyNumberOfThreads) {
  std::string text;
  for (std::uint64_t seed = 0; seed < 6; ++seed) {
    text += english(700000, 30 + seed) + restricted(150000 + 20000 * seed, static_cast<int>(seed) * 30, 40, 40);
  }
  const std::string one = framed(text);
  for (const unsigned count : {2u, 3u, 8u}) {
    EXPECT_SAME_BYTES(framed(text, nullptr, huff::HZ_KEPT_PLAN_FOR_THREADS, count), one) << count << " threads";
    const Expanded back = expanded(one, count);
    EXPECT_FALSE(back.result.failed()) << count << " threads";
    EXPECT_SAME_BYTES(back.text, text) << count << " threads";
  }
}

// A frame of interleaved streams is sound only where every stream ends
// exactly at its count with 0 bits after it, and a count is refused before
// any stream is read where its part could not take that many bits.
TEST(HzFrames, InterleavedStreamsEndExactlyWhereTheirCountsSay) {
  const std::string text = english(60000, 70);
  const std::string good = framed(text);
  ASSERT_EQ(good[4], huff::HZ_VERSION_STREAMS);
  ASSERT_FALSE(expanded(good).result.failed());
  std::size_t frames = 0;
  (void)frameChoices(good, &frames);
  ASSERT_EQ(frames, 1u);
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

// Plans too large to keep between the passes are made again as the text is
// coded: from the first window not kept, starting from the tree the kept
// frames left in use, to the very same frames.  The text runs past a window,
// steady English across the window's end (its frames there go on with the
// tree before) and a change after it.
TEST(HzFrames, WindowsPlannedAgainGiveTheSameFile) {
  constexpr std::size_t WINDOW = huff::HZ_WINDOW_PIECES * huff::HZ_PIECE_BYTES;
  const std::string unit = english(1 << 20, 80);
  std::string text;
  while (text.size() < WINDOW + (2 << 20)) text += unit;
  text += restricted(300000, 0x80, 30, 81) + unit.substr(0, 500000);
  huff::HzTextScan all;
  const std::string whole = framed(text, &all);
  ASSERT_EQ(all.frames.length, text.size());
  // The memory of the first window's frames: keeping that much keeps the first window alone.
  std::size_t firstWindow = 0;
  std::uint64_t covered = 0;
  for (const huff::HzFrame& frame : all.frames.frames) {
    if (covered == WINDOW) break;
    covered += frame.length;
    firstWindow += sizeof(huff::HzFrame) + (frame.kind == HzFrameKind::Own ? all.frames.lengthsOf(frame).size() : 0);
  }
  ASSERT_EQ(covered, WINDOW);
  const std::size_t next = std::find_if(all.frames.frames.begin(), all.frames.frames.end(),
                                        [&, at = std::uint64_t{0}](const huff::HzFrame& frame) mutable {
                                          at += frame.length;
                                          return at > WINDOW;
                                        }) -
                           all.frames.frames.begin();
  EXPECT_EQ(all.frames.frames[next].kind, HzFrameKind::Previous);  // the window's end cuts no tree
  for (const auto& [bound, threadCount, kept] : {std::tuple<std::size_t, unsigned, std::uint64_t>{firstWindow, 1, WINDOW},
                                                 {firstWindow, 3, WINDOW},
                                                 {0, 2, 0}}) {
    huff::HzTextScan scan;
    EXPECT_TRUE(framed(text, &scan, bound, threadCount) == whole) << bound << " bytes kept, " << threadCount << " threads";
    EXPECT_EQ(scan.frames.length, kept);
    EXPECT_EQ(scan.frameBytes, all.frameBytes);
  }
  const Expanded back = expanded(whole);
  EXPECT_FALSE(back.result.failed());
  EXPECT_TRUE(back.text == text);
}

// The planner's choices are part of the format's bytes: this text (steady
// stretches, short runs, and runs that grow past 8 pieces) packs into the
// very frames pinned here, on any number of threads.
TEST(HzFrames, TheFramesOfATextArePinned) {
  std::string text = english(5 << 19, 90);  // frames of a MiB after the first take its tree
  for (int k = 0; k < 12; ++k) text += restricted(16384, 0x40 + 5 * k, 20, 91 + k) + english(16384, 110 + k);
  text += halving(200000, 'a', 12, 130) + english(300000, 131);
  const std::string one = framed(text);
  const std::uint32_t crc = huff::crc32Update(0, std::span(reinterpret_cast<const std::uint8_t*>(one.data()), one.size()));
  EXPECT_EQ(one.size(), 1891946u);
  EXPECT_EQ(crc, 0x96BB3259u);
  std::size_t frames = 0;
  EXPECT_EQ(frameChoices(one, &frames), 0xC1D425C8u);
  EXPECT_EQ(frames, 30u);
  EXPECT_TRUE(framed(text, nullptr, huff::HZ_KEPT_PLAN_FOR_THREADS, 3) == one);
}

// The size the counting pass predicts for the whole file, on which the
// choice between frames and the built-in tree rests and for which the
// output's room is reserved, is the size written: every frame header's
// counts and every stream's last byte, on texts whose frames are split into
// parts anywhere in a piece (frames of one piece, of a few, of a MiB, and a
// last piece cut short), at every kind of level, and for windows planned again.
TEST(HzFrames, ThePredictedSizeIsTheSizeWritten) {
  struct Text {
    const char* name;
    std::string bytes;
  };
  std::string mixed;
  for (int k = 0; k < 40; ++k) {
    mixed += k % 2 == 0 ? restricted(3000 + 700 * k, 0x20 + 3 * k, 10 + k, 300 + k) : english(5000 + 900 * k, 400 + k);
  }
  std::string random;
  for (int k = 0; k < 6; ++k) random += restricted(70000, 0, 256, 500 + k) + halving(20000, 'a' + k, 9, 510 + k);
  const Text texts[] = {
      {"English, frames of a MiB and a last piece cut short", english(3 * (1 << 20) + 12345, 201)},
      {"short stretches of changing bytes", mixed},
      {"random bytes among skewed ones", random},
      {"one piece and a byte", english(huff::HZ_PIECE_BYTES + 1, 202)},
      {"a few bytes", "abcabcabd"},
  };
  for (const Text& text : texts) {
    for (const int level : {huff::HZ_LEVEL_FASTEST, 3, huff::HZ_LEVEL_DEFAULT, huff::HZ_LEVEL_SMALLEST}) {
      for (const std::size_t kept : {huff::HZ_KEPT_PLAN_FOR_THREADS, std::size_t{0}}) {
        huff::HzTextScan scan;
        const std::string file = framed(text.bytes, &scan, kept, 2, huff::hzPlanOptionsOf(level));
        EXPECT_EQ(huff::hzHeaderBytes(huff::HzTreeKind::Framed) + scan.frameBytes, file.size())
            << text.name << ", level " << level << (kept == 0 ? ", planned again" : "");
      }
    }
  }
}

TEST(HzFrames, ATextThatChangedAfterItsCountingIsRefused) {
  const std::string text = english(300000, 70);
  Stream counted = streamOf(text);
  huff::HzTextScan scan;
  ASSERT_FALSE(scanOf(counted, &scan, true).failed());
  std::string otherBytes = text;
  otherBytes[1000] = '\x01';  // a byte the frame's tree may not code, or codes at another length
  otherBytes[150000] = '~';
  std::string reordered = text;  // the same counts in every piece: only the checksum tells
  std::size_t at = 200000;
  while (reordered[at] == reordered[at + 1]) ++at;
  std::swap(reordered[at], reordered[at + 1]);
  for (const std::string& changed : {text + "more", text.substr(0, text.size() - 10), otherBytes, reordered}) {
    Stream in = streamOf(changed);
    Stream out(std::tmpfile());
    std::uint64_t bytes = 0;
    huff::HzTextScan counted = scan;
    huff::WorkCrew crew(2);
    EXPECT_EQ(packOf(in, &counted, {huff::HzTreeKind::Framed, {}}, out.get(), crew, &bytes).code,
              huff::Failed::Changed)
        << changed.size() << " bytes";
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

// Every level plans frames of its own, and each is the same file on any
// number of threads and when its windows are planned again (the finest
// pieces make windows of a few MB, which the text runs past); the levels
// trade size: the fastest is the largest and the smallest the smallest.
TEST(HzFrames, LevelsTradeSizeAndEachGivesOneFile) {
  std::string text;
  for (std::uint64_t seed = 0; seed < 5; ++seed) {
    text += english(900000, 90 + seed) + restricted(60000 + 30000 * seed, static_cast<int>(seed) * 40, 30, 91);
  }
  std::vector<std::size_t> sizes;
  for (const int level : {huff::HZ_LEVEL_FASTEST, 4, huff::HZ_LEVEL_DEFAULT, huff::HZ_LEVEL_SMALLEST}) {
    const huff::HzPlanOptions plan = huff::hzPlanOptionsOf(level);
    constexpr std::size_t KEPT = huff::HZ_KEPT_PLAN_FOR_THREADS;
    const std::string one = framed(text, nullptr, KEPT, 1, plan);
    EXPECT_TRUE(framed(text, nullptr, KEPT, 3, plan) == one) << "level " << level;
    EXPECT_TRUE(framed(text, nullptr, 0, 3, plan) == one) << "level " << level << ", planned again";
    const Expanded back = expanded(one, 3);
    EXPECT_FALSE(back.result.failed()) << "level " << level;
    EXPECT_TRUE(back.text == text) << "level " << level;
    sizes.push_back(one.size());
  }
  EXPECT_EQ(framed(text), framed(text, nullptr, huff::HZ_KEPT_PLAN_FOR_THREADS, 1, huff::hzPlanOptionsOf(huff::HZ_LEVEL_DEFAULT)));
  for (std::size_t k = 1; k < sizes.size(); ++k) EXPECT_GT(sizes[k - 1], sizes[k]) << "level at " << k;
  // Parameters out of range are taken to the nearest in range below, never
  // to counts that overflow or runs that never end.
  const std::string part = text.substr(0, 400000);
  for (const auto& [plan, like] : {std::pair<huff::HzPlanOptions, huff::HzPlanOptions>{{0, 0}, {1024, 1}},
                                   {{1u << 20, 1u << 20}, {huff::HZ_PIECE_BYTES, huff::HZ_WINDOW_PIECES}},
                                   {{5000, 3}, {4096, 2}}}) {
    const std::string file = framed(part, nullptr, huff::HZ_KEPT_PLAN_FOR_THREADS, 1, plan);
    EXPECT_TRUE(file == framed(part, nullptr, huff::HZ_KEPT_PLAN_FOR_THREADS, 1, like)) << plan.pieceBytes << ", " << plan.cutPieces;
    EXPECT_TRUE(expanded(file).text == part) << plan.pieceBytes << ", " << plan.cutPieces;
  }
}
