// Segments, blocks and reading the transformed text (see valuelayout.h).
#include "values/valuelayout.h"

#include <algorithm>
#include <cerrno>

namespace huff {

// Maps positions in a text made of typed segments to the blocks they are transformed in, and moves
// bytes between the plain and the transformed form. A layout keeps each segment's start as a
// running sum, and valuesBlockAt searches those starts to find the block around an offset. Both
// loops below ask it for one block at a time, copy or convert what that block allows, and advance.
// A transform keeps a text's length, so one offset serves both forms.
ValueLayout valuesLayoutOf(std::vector<ValueSegment> segments) {
  ValueLayout layout;
  layout.segments = valuesJoinSegments(std::move(segments));
  for (const ValueSegment& segment : layout.segments) {
    layout.starts.push_back(layout.length);
    layout.length += segment.length;
  }
  return layout;
}

ValueLayout valuesLayoutOf(std::uint64_t length, const ValueTransform& transform) {
  return valuesLayoutOf(std::vector<ValueSegment>{{length, transform}});
}

// True for a layout of no segments too, since all_of holds on an empty range.
bool valuesLayoutNone(const ValueLayout& layout) {
  return std::all_of(layout.segments.begin(), layout.segments.end(),
                     [](const ValueSegment& segment) { return valueTransformNone(segment.transform); });
}

// Needs at < layout.length: an empty layout would make index wrap below zero. Joining dropped
// empty segments, so starts strictly increase and the last one not past at owns it. Blocks count
// from their segment's start, not the text's: with segments of 100 and 3145728 bytes, at = 1500100
// gives within = 1048576 and a block starting at 1048676.
ValueBlock valuesBlockAt(const ValueLayout& layout, std::uint64_t at) {
  const auto next = std::upper_bound(layout.starts.begin(), layout.starts.end(), at);
  const std::size_t index = static_cast<std::size_t>(next - layout.starts.begin()) - 1;
  const std::uint64_t segmentStart = layout.starts[index];
  const ValueSegment& segment = layout.segments[index];
  const std::uint64_t within = (at - segmentStart) / VALUE_BLOCK_BYTES * VALUE_BLOCK_BYTES;
  ValueBlock block;
  block.start = segmentStart + within;
  block.bytes = static_cast<std::size_t>(std::min<std::uint64_t>(VALUE_BLOCK_BYTES, segment.length - within));
  block.transform = segment.transform;
  return block;
}

std::int64_t valuesReadTransformed(const ValueLayout& layout, std::uint64_t at, std::span<std::uint8_t> out,
                                   std::vector<std::uint8_t>* scratch, ValueTextRead read, void* context) {
  std::size_t done = 0;
  while (done < out.size() && at < layout.length) {
    const ValueBlock block = valuesBlockAt(layout, at);
    const std::size_t from = static_cast<std::size_t>(at - block.start);
    const std::size_t want = std::min(out.size() - done, block.bytes - from);
    const std::span<std::uint8_t> into = out.subspan(done, want);
    std::size_t made = 0;
    if (valueTransformNone(block.transform)) {
      const std::int64_t got = read(context, at, into);
      if (got < 0) return -1;
      made = static_cast<std::size_t>(got);
    } else {
      // The run ends with its plane, so it may be shorter than want; the loop then goes on in the
      // next plane.
      const ValuePlaneRun run = valuesPlaneRun(block.transform, block.bytes, from, want);
      if (scratch->size() < run.sourceBytes) scratch->resize(run.sourceBytes);
      const std::span<std::uint8_t> source = std::span(*scratch).first(run.sourceBytes);
      const std::int64_t got = read(context, block.start + run.sourceOffset, source);
      if (got < 0) return -1;
      // A text that ends inside a block it said it held: the bytes there are.
      if (static_cast<std::size_t>(got) < run.sourceBytes) return static_cast<std::int64_t>(done);
      valuesPlaneRunBytes(block.transform, block.bytes, from, run, source, into);
      made = run.bytes;
    }
    done += made;
    at += made;
    // Only a short plain read means the end of the text; a short run does not.
    if (made < want && valueTransformNone(block.transform)) break;  // the text ended
  }
  return static_cast<std::int64_t>(done);
}

// Returns how many bytes were restored, which is less than given when a transformed block is
// incomplete. The text span must hold at least as many bytes as transformed.
std::size_t valuesUntransform(const ValueLayout& layout, std::uint64_t at, std::span<const std::uint8_t> transformed,
                              std::span<std::uint8_t> text) {
  std::size_t done = 0;
  while (done < transformed.size() && at < layout.length) {
    const ValueBlock block = valuesBlockAt(layout, at);
    const std::size_t from = static_cast<std::size_t>(at - block.start);
    const std::size_t left = transformed.size() - done;
    if (valueTransformNone(block.transform)) {
      const std::size_t bytes = std::min(left, block.bytes - from);
      std::copy_n(transformed.begin() + static_cast<std::ptrdiff_t>(done), bytes,
                  text.begin() + static_cast<std::ptrdiff_t>(done));
      done += bytes;
      at += bytes;
      continue;
    }
    // A transformed block is handed in whole, from its start.
    if (from != 0 || left < block.bytes) break;
    valuesFromPlanes(block.transform, transformed.subspan(done, block.bytes), text.subspan(done, block.bytes));
    done += block.bytes;
    at += block.bytes;
  }
  return done;
}

}  // namespace huff
