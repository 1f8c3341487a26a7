// Files of frames of context models (version 4), as huffz writes them: what
// the planner chooses for steady text, a change and random bytes, the same
// bytes on any number of threads, the size priced before coding is the size
// written, and frames put together by hand, every kind of them and every
// damage refused with the frame that is damaged.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/endian.h"
#include "context/contextencode.h"
#include "context/contextfit.h"
#include "context/contextstore.h"
#include "hz/crc32.h"
#include "hz/levels.h"
#include "hz/plan.h"
#include "hz_test_support.h"
#include "hz_texts.h"
#include "support/same_bytes.h"
#include "support/value_arrays.h"
#include "values/planes.h"

namespace {

using huff::Failed;
using huff::HzFrameKind;
using huff::Refusal;

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The frames of a file as its headers describe them.
std::vector<huff::HzFrameRecord> framesOf(const std::string& file) {
  Stream in = streamOf(file);
  huff::HzHeader header;
  EXPECT_FALSE(huff::hzReadHeader(in.get(), &header).failed());
  EXPECT_EQ(header.version, huff::HZ_VERSION_CONTEXT);
  std::vector<huff::HzFrameRecord> frames;
  huff::HzFrameWalk walk(in.get(), header);
  while (!walk.done()) {
    EXPECT_FALSE(walk.next(&frames.emplace_back()).failed());
  }
  return frames;
}

std::vector<HzFrameKind> kindsOf(const std::string& file) {
  std::vector<HzFrameKind> kinds;
  for (const huff::HzFrameRecord& frame : framesOf(file)) kinds.push_back(frame.kind);
  return kinds;
}

constexpr std::size_t WINDOW = huff::HZ_WINDOW_BYTES;

// A window of the statistics of the one before keeps its model where a new
// one would not pay for itself (a model fitted to every window codes it in
// fewer bits than the one before, so the text must repeat itself for that);
// random bytes are stored; the frame after a stored one brings its model;
// text of other statistics gets a model of its own.
TEST(HzContextFrames, EachWindowTakesWhatCostsLeast) {
  const std::string unit = english(WINDOW, 1);
  const std::string text = unit + unit + unit + restricted(WINDOW, 0, 256, 2) + english(WINDOW, 3) +
                           halving(WINDOW / 2, '0', 10, 4);
  const std::string file = framed(text);
  const std::vector<HzFrameKind> kinds = kindsOf(file);
  const std::vector<HzFrameKind> expected{HzFrameKind::Own,    HzFrameKind::Previous, HzFrameKind::Previous,
                                          HzFrameKind::Stored, HzFrameKind::Own,      HzFrameKind::Own};
  EXPECT_EQ(kinds, expected);
  const std::vector<huff::HzFrameRecord> frames = framesOf(file);
  ASSERT_EQ(frames.size(), expected.size());
  EXPECT_EQ(frames[3].headerBytes + frames[3].streamBytes, WINDOW + 4);  // kind, a length of 3 bytes, the text
  EXPECT_LT(file.size(), packed(text, huff::HzTreeKind::Fitted).size() * 8 / 10);
  const Expanded back = expanded(file);
  EXPECT_FALSE(back.result.failed());
  EXPECT_SAME_BYTES(back.text, text);
}

// Where a reader must be able to begin (a seek unit), a frame that would
// take the model before stores it again: the kinds are otherwise the same,
// the streams too, and the file grows by the models stored again alone.
TEST(HzContextFrames, AUnitBeginsAtAFrameThatCarriesItsModel) {
  const std::string unit = english(WINDOW, 5);
  const std::string text = unit + unit + unit + unit;
  huff::HzPlanOptions plan = huff::hzPlanOptionsOf(huff::HZ_LEVEL_DEFAULT);
  const std::string plain = framed(text, 1, plan);
  plan.unitWindows = 2;
  const std::string units = framed(text, 2, plan);
  EXPECT_EQ(kindsOf(plain), (std::vector<HzFrameKind>{HzFrameKind::Own, HzFrameKind::Previous, HzFrameKind::Previous,
                                                      HzFrameKind::Previous}));
  EXPECT_EQ(kindsOf(units),
            (std::vector<HzFrameKind>{HzFrameKind::Own, HzFrameKind::Previous, HzFrameKind::Own, HzFrameKind::Previous}));
  const std::vector<huff::HzFrameRecord> before = framesOf(plain);
  const std::vector<huff::HzFrameRecord> after = framesOf(units);
  ASSERT_EQ(before.size(), after.size());
  std::size_t atBefore = huff::HZ_CONTEXT_FIXED_BYTES;
  std::size_t atAfter = huff::HZ_CONTEXT_FIXED_BYTES;
  for (std::size_t k = 0; k < before.size(); ++k) {
    atBefore += before[k].headerBytes;
    atAfter += after[k].headerBytes;
    EXPECT_EQ(plain.substr(atBefore, before[k].streamBytes), units.substr(atAfter, after[k].streamBytes)) << k;
    atBefore += before[k].streamBytes;
    atAfter += after[k].streamBytes;
  }
  EXPECT_EQ(units.size() - plain.size(), after[2].headerBytes - before[2].headerBytes);
  EXPECT_SAME_BYTES(expanded(units).text, text);
}

TEST(HzContextFrames, TheBytesAreTheSameOnAnyNumberOfThreads) {
  std::string text;
  for (std::uint64_t seed = 0; seed < 7; ++seed) {
    text += english(700000, 30 + seed) + restricted(150000 + 20000 * seed, static_cast<int>(seed) * 30, 40, 40);
  }
  const std::string one = framed(text);
  for (const unsigned count : {2u, 3u, 8u}) {
    EXPECT_SAME_BYTES(framed(text, count), one) << count << " threads";
    const Expanded back = expanded(one, count);
    EXPECT_FALSE(back.result.failed()) << count << " threads";
    EXPECT_SAME_BYTES(back.text, text) << count << " threads";
  }
}

// The size that the planner prices every frame at, before anything is coded,
// is the size written: the model's bytes, the streams' counts and their last
// byte, at every kind of level, on texts of a last window cut short, of
// stretches that change, of random bytes, and of one window.
TEST(HzContextFrames, ThePricedSizeIsTheSizeWritten) {
  struct Text {
    const char* name;
    std::string bytes;
  };
  std::string mixed;
  for (int k = 0; k < 40; ++k) {
    mixed += k % 2 == 0 ? restricted(3000 + 700 * k, 0x20 + 3 * k, 10 + k, 300 + k) : english(50000 + 900 * k, 400 + k);
  }
  std::string random;
  for (int k = 0; k < 6; ++k) random += restricted(300000, 0, 256, 500 + k) + halving(20000, 'a' + k, 9, 510 + k);
  const Text texts[] = {
      {"English, a last window cut short", english(3 * WINDOW + 12345, 201)},
      {"stretches of changing bytes", mixed},
      {"random bytes among skewed ones", random},
      {"one window and a byte", english(WINDOW + 1, 202)},
      {"a short text", english(20000, 203)},
  };
  for (const Text& text : texts) {
    for (const int level : {huff::HZ_LEVEL_FASTEST, 3, huff::HZ_LEVEL_DEFAULT, huff::HZ_LEVEL_SMALLEST}) {
      SCOPED_TRACE(std::string(text.name) + ", level " + std::to_string(level));
      const huff::HzPlanOptions plan = huff::hzPlanOptionsOf(level);
      std::uint64_t planned = 0;
      const std::string file = framed(text.bytes, 2, plan, &planned);
      ASSERT_EQ(file[4], huff::HZ_VERSION_CONTEXT);
      EXPECT_EQ(planned, file.size());
      std::uint64_t frames = huff::HZ_CONTEXT_FIXED_BYTES + huff::HZ_CRC_BYTES;
      for (const huff::HzFrame& frame : huff::hzPlanText(bytesOf(text.bytes), plan)) frames += frame.bytes;
      EXPECT_EQ(frames, file.size());
    }
  }
}

// The planner's choices are part of the format's bytes: this text packs into
// the very bytes pinned here, on any number of threads.
TEST(HzContextFrames, TheFramesOfATextArePinned) {
  std::string text = english(5 << 19, 90);
  for (int k = 0; k < 12; ++k) text += restricted(16384, 0x40 + 5 * k, 20, 91 + k) + english(16384, 110 + k);
  text += halving(200000, 'a', 12, 130) + english(300000, 131);
  const std::string one = framed(text);
  EXPECT_EQ(one.size(), 1790478u);
  EXPECT_EQ(huff::crc32Update(0, bytesOf(one)), 169268987u);
  EXPECT_TRUE(framed(text, 3) == one);
}

// The text is read once, as it is coded: one that is no longer as long as
// its length was taken is refused, and nothing after it is mistaken for its end.
TEST(HzContextFrames, ATextWhoseLengthChangedIsRefused) {
  const std::string text = english(2 * WINDOW + 5000, 70);
  Stream measured = streamOf(text);
  huff::HzTextScan scan;
  ASSERT_FALSE(scanOf(measured, &scan, false).failed());
  for (const std::string& changed : {text + "more", text.substr(0, text.size() - 10), text.substr(0, WINDOW)}) {
    for (const unsigned threads : {1u, 3u}) {
      Stream in = streamOf(changed);
      Stream out(std::tmpfile());
      std::uint64_t bytes = 0;
      huff::WorkCrew crew(threads);
      EXPECT_EQ(packOf(in, scan, {huff::HzTreeKind::Framed, {}}, out.get(), crew, &bytes).code, Failed::Changed)
          << changed.size() << " bytes, " << threads << " threads";
    }
  }
}

// Every level gives one file on any number of threads; the levels trade
// size, the fastest the largest and the smallest the smallest.
TEST(HzContextFrames, LevelsTradeSizeAndEachGivesOneFile) {
  std::string text;
  for (std::uint64_t seed = 0; seed < 5; ++seed) {
    text += english(900000, 90 + seed) + restricted(60000 + 30000 * seed, static_cast<int>(seed) * 40, 30, 91);
  }
  std::vector<std::size_t> sizes;
  for (const int level : {huff::HZ_LEVEL_FASTEST, 4, huff::HZ_LEVEL_DEFAULT, huff::HZ_LEVEL_SMALLEST}) {
    const huff::HzPlanOptions plan = huff::hzPlanOptionsOf(level);
    const std::string one = framed(text, 1, plan);
    EXPECT_TRUE(framed(text, 3, plan) == one) << "level " << level;
    const Expanded back = expanded(one, 3);
    EXPECT_FALSE(back.result.failed()) << "level " << level;
    EXPECT_TRUE(back.text == text) << "level " << level;
    sizes.push_back(one.size());
  }
  EXPECT_EQ(framed(text), framed(text, 1, huff::hzPlanOptionsOf(huff::HZ_LEVEL_DEFAULT)));
  for (std::size_t k = 1; k < sizes.size(); ++k) EXPECT_GT(sizes[k - 1], sizes[k]) << "level at " << k;
}

// ---- Frames put together by hand, for every kind and every damage ----

struct HandFrame {
  HzFrameKind kind;
  std::string text;
  unsigned trees = 4;  // of a model of its own
  std::string beside = {};  // where given, the contexts of its model (and of a Previous after it)
};

struct HandFile {
  std::string bytes;
  std::vector<std::size_t> frameStarts;
  std::vector<std::size_t> countsAt;    // where each frame's streams' counts begin
  std::vector<std::size_t> streamsAt;   // and its streams
  std::vector<huff::ContextBits> bits;  // each frame's streams'
  std::vector<unsigned> longest;        // the longest code of each frame's model
};

// A model of trees fitted to text.
huff::ContextModel modelOf(const std::string& text, unsigned trees) {
  huff::ContextCounts counts;
  huff::contextCountFrame(&counts, bytesOf(text));
  huff::ContextFitOptions options;
  options.maxTrees = trees;
  huff::ContextModel model;
  (void)huff::contextFit(counts, options, &model);
  return model;
}

// A model fitted to the pairs of text and the bytes beside it.
huff::ContextModel besideModelOf(const std::string& text, const std::string& beside, unsigned trees) {
  huff::ContextCounts counts;
  huff::contextCountBeside(&counts, bytesOf(text), bytesOf(beside));
  huff::ContextFitOptions options;
  options.maxTrees = trees;
  options.source = huff::ContextSource::Beside;
  huff::ContextModel model;
  (void)huff::contextFit(counts, options, &model);
  return model;
}

// values: the frames' texts are the transformed text of these values, and
// crc the CRC-32 of the text they make back.
HandFile handFile(const std::vector<HandFrame>& frames, const std::vector<huff::ValueSegment>& values = {},
                  std::optional<std::uint32_t> crc32 = std::nullopt) {
  std::string whole;
  for (const HandFrame& frame : frames) whole += frame.text;
  huff::HzHeader header;
  header.tree = huff::HzTreeKind::Framed;
  header.length = whole.size();
  header.values = values;
  const std::vector<std::uint8_t> fixed = huff::hzEncodeHeader(header);
  HandFile file{std::string(fixed.begin(), fixed.end()), {}, {}, {}, {}, {}};
  huff::ContextModel model;
  for (const HandFrame& frame : frames) {
    std::vector<std::uint8_t> stored;
    if (frame.kind == HzFrameKind::Own) {
      model = frame.beside.empty() ? modelOf(frame.text, frame.trees) : besideModelOf(frame.text, frame.beside, frame.trees);
      huff::contextPutModel(model, &stored);
    }
    huff::ContextBits bits{};
    std::vector<std::uint8_t> streams;
    if (frame.kind == HzFrameKind::Stored) {
      streams.assign(frame.text.begin(), frame.text.end());
    } else {
      huff::ContextEncoder encoder;
      huff::contextEncoderInit(&encoder, model);
      streams.resize(huff::contextEncodeBound(frame.text.size()));
      const huff::ContextEncodeResult coded =
          huff::contextEncode(&encoder, bytesOf(frame.text), streams, &bits, bytesOf(frame.beside));
      EXPECT_TRUE(coded.complete);
      streams.resize(coded.produced);
    }
    std::vector<std::uint8_t> head;
    const unsigned longest = huff::contextLongestCode(model);
    huff::hzPutContextFrameHeader(frame.kind, frame.text.size(), stored, longest, bits, &head);
    file.frameStarts.push_back(file.bytes.size());
    file.longest.push_back(longest);
    file.countsAt.push_back(file.bytes.size() + head.size() - huff::hzContextCountsBytes(frame.text.size(), longest));
    file.bytes.append(head.begin(), head.end());
    file.streamsAt.push_back(file.bytes.size());
    file.bits.push_back(bits);
    file.bytes.append(streams.begin(), streams.end());
  }
  std::uint8_t crc[4];
  huff::storeLittleEndian(crc, crc32 ? *crc32 : huff::crc32Update(0, bytesOf(whole)));
  file.bytes.append(reinterpret_cast<const char*>(crc), 4);
  return file;
}

// The counts of a frame put back with changes.
std::string withCounts(const HandFile& file, std::size_t frame, std::uint64_t length, const huff::ContextBits& bits) {
  std::vector<std::uint8_t> head;
  huff::hzPutContextFrameHeader(HzFrameKind::Previous, length, {}, file.longest[frame], bits, &head);
  std::string bytes = file.bytes;
  const std::size_t countsBytes = huff::hzContextCountsBytes(length, file.longest[frame]);
  bytes.replace(file.countsAt[frame], countsBytes, reinterpret_cast<const char*>(head.data() + head.size() - countsBytes),
                countsBytes);
  return bytes;
}

TEST(HzContextFrames, EveryFrameKindExpands) {
  const std::string a = english(50000, 50);
  const std::string b = restricted(3000, 'a', 5, 51);
  const HandFile file = handFile({{HzFrameKind::Own, a, 16},
                                  {HzFrameKind::Previous, a.substr(0, 7000)},
                                  {HzFrameKind::Stored, b},
                                  {HzFrameKind::Own, b, 1},
                                  {HzFrameKind::Previous, "abcde"},
                                  {HzFrameKind::Own, "x"},
                                  {HzFrameKind::Stored, "y"}});
  const Expanded back = expanded(file.bytes);
  EXPECT_FALSE(back.result.failed());
  EXPECT_SAME_BYTES(back.text, a + a.substr(0, 7000) + b + b + "abcde" + "xy");
}

TEST(HzContextFrames, DamagedFramesAreRefusedWithTheFrameThatIsDamaged) {
  const std::string a = english(50000, 60);
  const std::string b = restricted(3000, 'a', 5, 61);
  const HandFile good = handFile({{HzFrameKind::Own, a}, {HzFrameKind::Previous, a}, {HzFrameKind::Stored, b},
                                  {HzFrameKind::Own, b}});
  ASSERT_FALSE(expanded(good.bytes).result.failed());
  struct Damage {
    const char* what;
    std::size_t frame;
    std::size_t offset;  // from the frame's start
    int value;
    Failed fault;
    Refusal refusal = Refusal::None;
  };
  const Damage damages[] = {
      {"the built-in tree, which version 4 has not", 1, 0, 0, Failed::Frame, Refusal::FrameTreeKind},
      {"a kind unknown", 1, 0, 4, Failed::Frame, Refusal::FrameTreeKind},
      {"the first frame takes the model before", 0, 0, 2, Failed::Frame, Refusal::FrameNoModelBefore},
      {"the frame after a stored one takes the model before", 3, 0, 2, Failed::Frame, Refusal::FrameNoModelBefore},
      {"length 0", 2, 1, 0, Failed::Frame, Refusal::FrameLength},
      {"length past the original", 3, 2, 0x7F, Failed::LengthMismatch},
      {"a model of more trees than it stores", 0, 4, 63, Failed::Frame, Refusal::FrameModel},
      {"a model of a context source unknown", 0, 4, 0x83, Failed::Frame, Refusal::FrameModel},
      {"a model whose alphabet is not its trees'", 0, 6, 0xFF, Failed::Frame, Refusal::FrameModel},
  };
  for (const Damage& damage : damages) {
    std::string file = good.bytes;
    file[good.frameStarts[damage.frame] + damage.offset] = static_cast<char>(damage.value);
    const huff::Failure result = expanded(file).result;
    EXPECT_EQ(result.code, damage.fault) << damage.what;
    if (damage.fault == Failed::Frame) {
      EXPECT_EQ(result.frame, damage.frame + 1) << damage.what;
      EXPECT_EQ(result.refusal, damage.refusal) << damage.what;
    }
  }
  // The streams' counts: each within its part's bytes and the longest code
  // times them, the field's last bits 0, and each stream ending exactly where
  // the next begins.
  const huff::ContextBits bits = good.bits[1];
  const std::uint64_t part = a.size() / huff::HZ_CONTEXT_STREAMS;
  struct CountsDamage {
    const char* what;
    huff::ContextBits bits;
    Refusal refusal;
  };
  std::vector<CountsDamage> counts;
  huff::ContextBits fewer = bits;
  fewer[2] = part - 1;
  counts.push_back({"a count below its part's bytes", fewer, Refusal::FrameStreamSize});
  huff::ContextBits more = bits;
  more[0] = good.longest[1] * part + 1;
  counts.push_back({"a count past the longest code a byte", more, Refusal::FrameStreamSize});
  for (unsigned k = 0; k + 1 < huff::HZ_CONTEXT_STREAMS; ++k) {
    huff::ContextBits moved = bits;
    ++moved[k];
    --moved[k + 1];
    counts.push_back({"the border of two streams moved", moved, Refusal::FrameExpandsShort});
  }
  for (const CountsDamage& damage : counts) {
    const huff::Failure result = expanded(withCounts(good, 1, a.size(), damage.bits)).result;
    EXPECT_EQ(result.code, Failed::Frame) << damage.what;
    EXPECT_EQ(result.frame, 2u) << damage.what;
    EXPECT_EQ(result.refusal, damage.refusal) << damage.what;
  }
  const std::size_t countsBytes = huff::hzContextCountsBytes(a.size(), good.longest[1]);
  ASSERT_NE(6 * huff::hzContextCountBits(a.size(), good.longest[1]) % 8, 0u) << "a field with bits to fill";
  std::string filledCounts = good.bytes;
  filledCounts[good.countsAt[1] + countsBytes - 1] = static_cast<char>(filledCounts[good.countsAt[1] + countsBytes - 1] | 1);
  EXPECT_EQ(expanded(filledCounts).result.refusal, Refusal::FrameStreamSize);
  // A 1 in the bits that fill the last stream's byte.
  std::uint64_t end = 0;
  for (const std::uint64_t size : bits) end += size;
  ASSERT_NE(end % 8, 0u);
  std::string filled = good.bytes;
  filled[good.streamsAt[1] + end / 8] = static_cast<char>(filled[good.streamsAt[1] + end / 8] | 1);
  const huff::Failure fill = expanded(filled).result;
  EXPECT_EQ(fill.code, Failed::Frame);
  EXPECT_EQ(fill.refusal, Refusal::FrameExpandsShort);
  // A flipped bit in a stream or a stored text: that frame or the CRC-32 gives it away.
  for (std::size_t frame = 0; frame < good.frameStarts.size(); ++frame) {
    const std::size_t endOf = frame + 1 < good.frameStarts.size() ? good.frameStarts[frame + 1] : good.bytes.size() - 4;
    std::string file = good.bytes;
    file[endOf - 40] = static_cast<char>(file[endOf - 40] ^ 0x04);
    const huff::Failure result = expanded(file).result;
    EXPECT_TRUE(result.code == Failed::CrcMismatch || (result.code == Failed::Frame && result.frame == frame + 1))
        << "frame " << frame + 1 << ": fault " << static_cast<int>(result.code);
  }
  std::string crc = good.bytes;
  crc[crc.size() - 2] = static_cast<char>(crc[crc.size() - 2] ^ 0x10);
  EXPECT_EQ(expanded(crc).result.code, Failed::CrcMismatch);
  // Cut short anywhere, the CRC-32 too, or with bytes after it.
  for (const std::size_t cut : {std::size_t{14}, good.frameStarts[0] + 1, good.frameStarts[0] + 10,
                                good.frameStarts[1] - 1, good.frameStarts[2] + 3, good.bytes.size() - 4,
                                good.bytes.size() - 1}) {
    EXPECT_EQ(expanded(good.bytes.substr(0, cut)).result.code, Failed::CutShort) << "cut at " << cut;
  }
  const huff::Failure after = expanded(good.bytes + "xyz").result;
  EXPECT_EQ(after.code, Failed::TrailingBytes);
  EXPECT_EQ(after.value, 3u);
}

// ---- Planes whose contexts are the plane above ----

std::string textOf(const testvalues::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The models of a file's frames: how many take their contexts from the plane above.
std::size_t framesBeside(const std::string& file) {
  std::size_t beside = 0;
  for (const huff::HzFrameRecord& frame : framesOf(file)) {
    beside += frame.model && frame.model->source == huff::ContextSource::Beside ? 1 : 0;
  }
  return beside;
}

// f32 weights: the bf16 weights as the high halves, random low halves, big-endian.
std::string f32Weights(std::size_t count) {
  const testvalues::Bytes high = testvalues::bf16Weights(count, 5);
  const std::string low = restricted(2 * count, 0, 256, 6);
  std::string text;
  for (std::size_t k = 0; k < count; ++k) {
    text += {static_cast<char>(high[2 * k + 1]), static_cast<char>(high[2 * k]), low[2 * k], low[2 * k + 1]};
  }
  return text;
}

// Blocks of bf16 weights, every other one twice the others (its exponents
// one more), so that a block's planes fit from another's differ from their own.
std::string changingWeights(std::size_t blocks) {
  std::string text;
  for (std::size_t k = 0; k < blocks; ++k) {
    testvalues::Bytes block = testvalues::bf16Weights(1 << 19, 20 + k);
    for (std::size_t at = 0; k % 2 == 1 && at < block.size(); at += 2) {
      const unsigned value = (block[at] | unsigned{block[at + 1]} << 8) + 0x80;
      block[at] = static_cast<std::uint8_t>(value);
      block[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    text += textOf(block);
  }
  return text;
}

// Weights whose high byte tells the next one's top bit take the second
// plane's contexts from the plane above; bytes drawn independently never do.  Whatever the frames, the
// size priced is the size written, the bytes are the same on any number of
// threads, and they expand back on any number, the planes decoded in turn.
TEST(HzPlaneAbove, PlanesTakeTheirContextsFromThePlaneAboveWherePays) {
  const huff::ValueTransform bf16{{huff::ValueKind::BF16, false}, false, false};
  const huff::ValueTransform f32{{huff::ValueKind::F32, true}, false, false};
  const huff::ValueTransform u16{{huff::ValueKind::U16, false}, false, false};
  struct Case {
    const char* name;
    std::string text;
    huff::ValueTransform transform;
    bool beside;
  };
  const Case cases[] = {
      // Five blocks and a byte of a value cut short, in the tail of the last.
      {"bf16 weights", textOf(testvalues::bf16Weights(5 * (1 << 19) + 12345, 3)) + "x", bf16, true},
      {"f32 weights, big-endian", f32Weights(3 * (1 << 18) + 1000), f32, true},
      {"bf16 weights whose scale changes", changingWeights(7), bf16, true},
      {"random u16", restricted(3 * WINDOW, 0, 256, 7), u16, false},
  };
  // The levels from 7 on try the plane above (the default leaves it out, for
  // speed); level 8 starts a plane's fit from that of the first block of its
  // group of two: groups begin inside batches of any size.
  for (const Case& c : cases) {
    EXPECT_EQ(framesBeside(framed(c.text, 2, huff::hzPlanOptionsOf(huff::HZ_LEVEL_DEFAULT), nullptr, c.transform)), 0u)
        << c.name;
    for (const int level : {7, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
      std::uint64_t planned = 0;
      const huff::HzPlanOptions plan = huff::hzPlanOptionsOf(level);
      const std::string one = framed(c.text, 1, plan, &planned, c.transform);
      EXPECT_EQ(planned, one.size());
      EXPECT_EQ(framesBeside(one) > 0, c.beside);
      for (const unsigned threads : {3u, 8u}) {
        EXPECT_TRUE(framed(c.text, threads, plan, nullptr, c.transform) == one) << threads << " threads";
      }
      for (const unsigned threads : {1u, 2u, 8u}) {
        const Expanded back = expanded(one, threads);
        EXPECT_FALSE(back.result.failed()) << threads << " threads";
        EXPECT_TRUE(back.text == c.text) << threads << " threads";
      }
    }
  }
}

// Frames put together by hand over one block of u16 values: plane 1 in two
// frames whose contexts are plane 0, the second with the tail, whose byte
// has the context 0, expands; a frame whose contexts are the plane above
// is refused where it has none: in plane 0, in a frame that begins there,
// over two planes (where the second's would be its own first's), or in a
// member that holds no values.
TEST(HzPlaneAbove, AFrameWithoutAPlaneAboveIsRefused) {
  const std::size_t values = 30000;
  const std::string text = textOf(testvalues::bf16Weights(values, 11)) + "t";
  const huff::ValueTransform u16{{huff::ValueKind::U16, false}, false, false};
  std::string planes(text.size(), '\0');
  huff::valuesToPlanes(u16, bytesOf(text),
                       std::span(reinterpret_cast<std::uint8_t*>(planes.data()), planes.size()));
  const std::string high = planes.substr(0, values);
  const std::string low = planes.substr(values, 20000);
  const std::string rest = planes.substr(values + 20000);  // with the tail
  const std::string restBeside = high.substr(20000) + std::string(1, '\0');
  const std::vector<huff::ValueSegment> segments{{text.size(), u16}};
  const std::uint32_t crc = huff::crc32Update(0, bytesOf(text));
  const HandFile good = handFile({{HzFrameKind::Own, high, 4},
                                  {HzFrameKind::Own, low, 8, high.substr(0, 20000)},
                                  {HzFrameKind::Own, rest, 8, restBeside}},
                                 segments, crc);
  ASSERT_EQ(framesBeside(good.bytes), 2u);
  for (const unsigned threads : {1u, 3u}) {
    const Expanded back = expanded(good.bytes, threads);
    EXPECT_FALSE(back.result.failed()) << threads << " threads";
    EXPECT_TRUE(back.text == text) << threads << " threads";
  }
  // The same text as u32 values: 15000 of them, planes of 15000 bytes.
  const huff::ValueTransform u32{{huff::ValueKind::U32, false}, false, false};
  const std::size_t quarter = values / 2;
  std::string planes32(text.size(), '\0');
  huff::valuesToPlanes(u32, bytesOf(text),
                       std::span(reinterpret_cast<std::uint8_t*>(planes32.data()), planes32.size()));
  struct Misplaced {
    const char* what;
    HandFile file;
    std::size_t frame;
  };
  const Misplaced misplaced[] = {
      {"in plane 0", handFile({{HzFrameKind::Own, high, 8, low + low.substr(0, values - 20000)},
                               {HzFrameKind::Stored, planes.substr(values)}},
                              segments, crc),
       1},
      {"beginning in plane 0", handFile({{HzFrameKind::Own, high.substr(0, 100)},
                                         {HzFrameKind::Own, planes.substr(100, values), 8, planes.substr(0, values)},
                                         {HzFrameKind::Stored, planes.substr(100 + values)}},
                                        segments, crc),
       2},
      {"in a member of no values", handFile({{HzFrameKind::Own, high}, {HzFrameKind::Own, low, 8, high.substr(0, 20000)},
                                             {HzFrameKind::Stored, rest}}),
       2},
      {"over two planes", handFile({{HzFrameKind::Own, planes32.substr(0, quarter)},
                                    {HzFrameKind::Own, planes32.substr(quarter, 2 * quarter), 8,
                                     planes32.substr(0, 2 * quarter)},
                                    {HzFrameKind::Stored, planes32.substr(3 * quarter)}},
                                   {{text.size(), u32}}, crc),
       2},
  };
  for (const Misplaced& m : misplaced) {
    const huff::Failure result = expanded(m.file.bytes).result;
    EXPECT_EQ(result.code, Failed::Frame) << m.what;
    EXPECT_EQ(result.refusal, Refusal::FrameNoPlaneAbove) << m.what;
    EXPECT_EQ(result.frame, m.frame) << m.what;
  }
}

// An empty text in version 4 is the header and the CRC-32 of nothing; huffz
// writes version 1 for it, but reads this.
TEST(HzContextFrames, AnEmptyTextIsItsHeaderAndTheChecksumOfNothing) {
  const HandFile empty = handFile({});
  EXPECT_EQ(empty.bytes.size(), huff::HZ_CONTEXT_FIXED_BYTES + huff::HZ_CRC_BYTES);
  const Expanded back = expanded(empty.bytes);
  EXPECT_FALSE(back.result.failed());
  EXPECT_EQ(back.text, "");
}

}  // namespace
