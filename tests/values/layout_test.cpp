// A text of segments read transformed at any offset and in any stretches
// gives the bytes of its blocks transformed whole, and is made back from
// them block by block, whatever the stretches it is handed in.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/splitmix64.h"
#include "values/valuelayout.h"

namespace huff {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct MemoryText {
  const Bytes* bytes;
  int failAt = -1;  // a read that fails, counted from 0
  int reads = 0;
};

std::int64_t readMemory(void* context, std::uint64_t offset, std::span<std::uint8_t> into) {
  auto* text = static_cast<MemoryText*>(context);
  if (text->reads++ == text->failAt) {
    errno = EIO;
    return -1;
  }
  if (offset >= text->bytes->size()) return 0;
  const std::size_t bytes = std::min<std::size_t>(into.size(), text->bytes->size() - offset);
  std::memcpy(into.data(), text->bytes->data() + offset, bytes);
  return static_cast<std::int64_t>(bytes);
}

// A header of bytes, two blocks and a bit of f32 with a delta, a stretch of
// bytes, then i16 big-endian with a tail.
ValueLayout mixedLayout() {
  return valuesLayoutOf({{333, {}},
                         {2 * VALUE_BLOCK_BYTES + 4 * 1001 + 2, {{ValueKind::F32, false}, true}},
                         {77, {}},
                         {VALUE_BLOCK_BYTES / 2 + 1, {{ValueKind::I16, true}, false}}});
}

Bytes randomText(std::size_t size) {
  testsupport::SplitMix64 random(5);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random.next());
  return bytes;
}

// The transformed text, a whole block at a time.
Bytes transformedWhole(const ValueLayout& layout, const Bytes& text) {
  Bytes out(text.size());
  for (std::uint64_t at = 0; at < layout.length;) {
    const ValueBlock block = valuesBlockAt(layout, at);
    valuesToPlanes(block.transform, std::span(text).subspan(block.start, block.bytes),
                   std::span(out).subspan(block.start, block.bytes));
    at = block.start + block.bytes;
  }
  return out;
}

TEST(ValueLayout, BlocksStartAtTheirSegmentsStarts) {
  const ValueLayout layout = mixedLayout();
  const ValueBlock second = valuesBlockAt(layout, 333 + VALUE_BLOCK_BYTES + 5);
  EXPECT_EQ(second.start, 333 + VALUE_BLOCK_BYTES);
  EXPECT_EQ(second.bytes, VALUE_BLOCK_BYTES);
  const ValueBlock last = valuesBlockAt(layout, 333 + 2 * VALUE_BLOCK_BYTES + 1);
  EXPECT_EQ(last.bytes, 4 * 1001 + 2u);
  EXPECT_FALSE(valuesLayoutNone(layout));
  EXPECT_TRUE(valuesLayoutNone(valuesLayoutOf({{10, {}}, {20, {}}})));
  EXPECT_EQ(valuesLayoutOf({{10, {}}, {0, {{ValueKind::F32, false}, false}}, {20, {}}}).segments.size(), 1u);
}

TEST(ValueLayout, StretchesReadAloneAreTheWholeBlocksBytes) {
  const ValueLayout layout = mixedLayout();
  const Bytes text = randomText(static_cast<std::size_t>(layout.length));
  const Bytes whole = transformedWhole(layout, text);
  testsupport::SplitMix64 random(9);
  std::vector<std::uint8_t> scratch;
  MemoryText source{&text};
  for (int trial = 0; trial < 60; ++trial) {
    const std::uint64_t at = random.next() % layout.length;
    const std::size_t count = 1 + random.next() % (3 * VALUE_BLOCK_BYTES / 2);
    Bytes out(count);
    const std::int64_t got = valuesReadTransformed(layout, at, out, &scratch, readMemory, &source);
    const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(count, layout.length - at));
    ASSERT_EQ(got, static_cast<std::int64_t>(expected)) << at << " " << count;
    ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, whole.begin() + at)) << at << " " << count;
  }
  // A failed read is passed up.
  MemoryText failing{&text, 2};
  Bytes out(3 * VALUE_BLOCK_BYTES);
  errno = 0;
  EXPECT_EQ(valuesReadTransformed(layout, 0, out, &scratch, readMemory, &failing), -1);
  EXPECT_EQ(errno, EIO);
  // A text shorter than its layout gives what there is, never more.
  const Bytes cut(text.begin(), text.begin() + 333 + 1000);
  MemoryText shorter{&cut};
  EXPECT_LE(valuesReadTransformed(layout, 0, out, &scratch, readMemory, &shorter), 333 + 1000);
}

TEST(ValueLayout, TheTextIsMadeBackFromStretchesOfAnySize) {
  const ValueLayout layout = mixedLayout();
  const Bytes text = randomText(static_cast<std::size_t>(layout.length));
  const Bytes whole = transformedWhole(layout, text);
  testsupport::SplitMix64 random(4);
  Bytes back(text.size());
  // Handed in as an expander would: what it decoded, and what was left over.
  std::uint64_t at = 0;
  std::uint64_t decoded = 0;
  while (at < layout.length) {
    decoded = std::min<std::uint64_t>(layout.length, decoded + 1 + random.next() % (VALUE_BLOCK_BYTES / 3));
    const std::span<const std::uint8_t> pending = std::span(whole).subspan(at, decoded - at);
    at += valuesUntransform(layout, at, pending, std::span(back).subspan(at, pending.size()));
  }
  EXPECT_EQ(back, text);
}

}  // namespace
}  // namespace huff
