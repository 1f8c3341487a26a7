// Byte planes and deltas: the layout the frames rely on, held to a plain
// definition (a value's bytes by significance, the high byte's plane first),
// the round trip of every width, delta and byte order over lengths that end
// inside a value and on both sides of the 16-value kernels, and stretches
// read a plane run at a time giving the bytes of the whole block.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/splitmix64.h"
#include "values/planes.h"

namespace huff {
namespace {

// Takes the top byte of each 64-bit draw. The seed fixes the sequence, so a failing length fails
// again with the same bytes.
std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint64_t seed) {
  testsupport::SplitMix64 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random.next() >> 56);
  return bytes;
}

// Values that climb slowly, as a smooth series does, so that deltas have
// small bytes and borrows happen.
std::vector<std::uint8_t> slowBytes(std::size_t size, std::uint64_t seed) {
  testsupport::SplitMix64 random(seed);
  std::vector<std::uint8_t> bytes(size);
  std::uint64_t value = random.next();
  for (std::size_t i = 0; i < size; ++i) {
    // The step is -2 to +2: for a draw of 0 the unsigned subtraction wraps, and so does the sum,
    // which leaves value 2 lower. Stepping at every eighth byte makes each 8 bytes one
    // little-endian word, and a size that is no multiple of 8 cuts the last word short.
    if (i % 8 == 0) value += (random.next() % 5) - 2;
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (i % 8)));
  }
  return bytes;
}

// The definition, a value at a time.
std::vector<std::uint8_t> definedPlanes(const ValueTransform& transform, const std::vector<std::uint8_t>& block) {
  const std::size_t width = valueWidth(transform.type);
  const std::size_t count = block.size() / width;
  // Starting from a copy leaves the tail, the bytes past count * width, already in its place.
  std::vector<std::uint8_t> planes(block);
  std::uint64_t before = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t significance = transform.type.bigEndian ? width - 1 - k : k;
      value |= std::uint64_t{block[i * width + k]} << (8 * significance);
    }
    if (transform.signLast) {
      // Width 8 is apart because shifting a 64-bit one by 64 is undefined.
      const std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
      // A rotation left within the width: for two bytes, 0x8001 becomes 0x0003.
      value = ((value << 1) | (value >> (8 * width - 1))) & mask;
    }
    // The difference is of the rotated values and may wrap through all 64 bits. Only its low width
    // bytes are stored below, so it equals a subtraction in the value's own width: 1 after 2
    // stores FF FF in two bytes.
    std::uint64_t stored = transform.delta ? value - before : value;
    before = value;
    for (std::size_t p = 0; p < width; ++p) planes[p * count + i] = static_cast<std::uint8_t>(stored >> (8 * (width - 1 - p)));
  }
  return planes;
}

// One kind stands for each width, 1, 2, 4 and 8.
std::vector<ValueTransform> everyTransform() {
  std::vector<ValueTransform> all;
  for (ValueKind kind : {ValueKind::U8, ValueKind::BF16, ValueKind::F32, ValueKind::F64}) {
    for (bool bigEndian : {false, true}) {
      if (bigEndian && valueWidth(kind) == 1) continue;
      for (bool delta : {false, true}) {
        for (bool signLast : {false, true}) {
          // The one-byte path of valuesToPlanes ignores signLast while definedPlanes would rotate,
          // so the two would disagree here.
          if (signLast && valueWidth(kind) == 1) continue;
          all.push_back(ValueTransform{ValueType{kind, bigEndian}, delta, signLast});
        }
      }
    }
  }
  return all;
}

TEST(Planes, SmallBlocksAreLaidOutByPlaneWithTheTailLast) {
  const std::vector<std::uint8_t> block{0x02, 0x01, 0x04, 0x03, 0x05};  // 0x0102, 0x0304 little-endian, a tail
  struct Case {
    ValueTransform transform;
    std::vector<std::uint8_t> planes;
  };
  // As u8 all five bytes are values and none is a tail: 01 - 02 wraps to FF, 04 - 01 is 03. As f32
  // there is one value, 0x03040102, then the tail.
  const Case cases[] = {
      {{{ValueKind::U16, false}, false}, {0x01, 0x03, 0x02, 0x04, 0x05}},
      {{{ValueKind::U16, true}, false}, {0x02, 0x04, 0x01, 0x03, 0x05}},  // 0x0201, 0x0403
      {{{ValueKind::U16, false}, true}, {0x01, 0x02, 0x02, 0x02, 0x05}},  // deltas 0x0102, 0x0202
      {{{ValueKind::U16, true}, true}, {0x02, 0x02, 0x01, 0x02, 0x05}},   // deltas 0x0201, 0x0202
      {{{ValueKind::U8, false}, true}, {0x02, 0xFF, 0x03, 0xFF, 0x02}},
      {{{ValueKind::F32, false}, false}, {0x03, 0x04, 0x01, 0x02, 0x05}},
      {{{ValueKind::U16, false}, false, true}, {0x02, 0x06, 0x04, 0x08, 0x05}},  // 0x0204, 0x0608
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> planes(block.size());
    valuesToPlanes(c.transform, block, planes);
    EXPECT_EQ(planes, c.planes) << valueTransformName(c.transform);
  }
}

TEST(Planes, EveryTransformRoundTripsAnyLength) {
  // For 8-byte values, 128 bytes fill one 16-value kernel exactly, 8191 end one value short of a
  // 1024-value chunk, and the length after it leaves one value and a 5-byte tail beyond three
  // chunks.
  const std::size_t lengths[] = {0, 1, 3, 7, 8, 15, 16 * 8, 16 * 8 + 1, 16 * 8 * 3 + 5, 8191, 1024 * 8 * 3 + 13,
                                 VALUE_BLOCK_BYTES};
  for (const ValueTransform& transform : everyTransform()) {
    for (const std::size_t length : lengths) {
      for (const auto& block : {randomBytes(length, length + 1), slowBytes(length, length + 2)}) {
        std::vector<std::uint8_t> planes(length);
        valuesToPlanes(transform, block, planes);
        // Checked before the way back, since a round trip alone would pass if both directions
        // shared a wrong layout.
        ASSERT_EQ(planes, definedPlanes(transform, block)) << valueTransformName(transform) << " " << length;
        // The filler makes a byte that valuesFromPlanes leaves unwritten show up as a difference.
        std::vector<std::uint8_t> back(length, 0xAA);
        valuesFromPlanes(transform, planes, back);
        ASSERT_EQ(back, block) << valueTransformName(transform) << " " << length;
      }
    }
  }
}

TEST(Planes, RunsReadAloneGiveTheBytesOfTheWholeBlock) {
  testsupport::SplitMix64 random(7);
  for (const ValueTransform& transform : everyTransform()) {
    for (const std::size_t length : {std::size_t{61}, std::size_t{4096 + 3}, std::size_t{65536}}) {
      const std::vector<std::uint8_t> block = slowBytes(length, length);
      std::vector<std::uint8_t> whole(length);
      valuesToPlanes(transform, block, whole);
      for (int trial = 0; trial < 40; ++trial) {
        const std::size_t from = random.next() % length;
        // At least 1 and at most what is left, so the stretch stays inside the block.
        const std::size_t count = 1 + random.next() % (length - from);
        std::vector<std::uint8_t> read;
        for (std::size_t at = from; at < from + count;) {
          // A run stops at its plane's end, so a stretch may take several. With 61 bytes of u16
          // there are 30 values a plane: 10 bytes from 25 come as 5 and 5. With a delta the first
          // run's source starts one value early, at byte 48.
          const ValuePlaneRun run = valuesPlaneRun(transform, length, at, from + count - at);
          // An empty run would never move at forward.
          ASSERT_GT(run.bytes, 0u);
          // Must hold before the subspan below, which is undefined past the block's end.
          ASSERT_LE(run.sourceOffset + run.sourceBytes, length);
          std::vector<std::uint8_t> out(run.bytes);
          valuesPlaneRunBytes(transform, length, at, run,
                              std::span(block).subspan(run.sourceOffset, run.sourceBytes), out);
          read.insert(read.end(), out.begin(), out.end());
          at += run.bytes;
        }
        ASSERT_EQ(read, std::vector<std::uint8_t>(whole.begin() + from, whole.begin() + from + count))
            << valueTransformName(transform) << " " << length << " from " << from << " count " << count;
      }
    }
  }
}

}  // namespace
}  // namespace huff
