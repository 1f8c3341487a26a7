// A text as segments of values, and the text as the frames see it: each
// segment cut into blocks of VALUE_BLOCK_BYTES from its own start (its last
// block shorter), each block transformed by itself (planes.h).  A segment
// with no transform is its bytes as they are.  The transformed text has the
// length of the text, and a block lies at the same offsets in both.
//
// Reading the transformed text at any offset takes only the bytes of the
// text that the stretch is made from (a plane run at a time), so the frames'
// threads read their stretches side by side as they read a plain text; and
// the text is made back from the transformed one a block at a time, so
// expansion holds a block, not the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "values/planes.h"
#include "values/valueheaders.h"

namespace huff {

struct ValueLayout {
  std::vector<ValueSegment> segments;  // none of no bytes
  std::vector<std::uint64_t> starts;   // of each segment in the text
  std::uint64_t length = 0;
};

// segments tidied (valuesJoinSegments).  Their lengths must add up to the
// text's.
ValueLayout valuesLayoutOf(std::vector<ValueSegment> segments);
// A text of length bytes with one transform throughout.
ValueLayout valuesLayoutOf(std::uint64_t length, const ValueTransform& transform);
// Whether no segment is transformed.
bool valuesLayoutNone(const ValueLayout& layout);

struct ValueBlock {
  std::uint64_t start = 0;  // in the text
  std::size_t bytes = 0;
  ValueTransform transform{};
};
// The block that holds offset at (below layout.length).
ValueBlock valuesBlockAt(const ValueLayout& layout, std::uint64_t at);

// Reads the text at offsets: fills into from offset, and gives the bytes
// read (fewer only where the text ends) or -1 with errno set.
using ValueTextRead = std::int64_t (*)(void* context, std::uint64_t offset, std::span<std::uint8_t> into);

// The transformed text from at into out (out.size() bytes, or fewer where
// the text ends), reading the text through read; scratch is the caller's
// room for the bytes a plane run is made from, grown as needed.  The bytes
// put in out, or -1 with errno set by a read that failed.
std::int64_t valuesReadTransformed(const ValueLayout& layout, std::uint64_t at, std::span<std::uint8_t> out,
                                   std::vector<std::uint8_t>* scratch, ValueTextRead read, void* context);

// The text made back from the transformed text that begins at offset at:
// the whole blocks of transformed (and any bytes of segments with no
// transform) into text (as long as transformed); a block that transformed
// holds only the start of is left for the caller to hand in again with the
// rest.  The bytes made, from the start of transformed.
std::size_t valuesUntransform(const ValueLayout& layout, std::uint64_t at, std::span<const std::uint8_t> transformed,
                              std::span<std::uint8_t> text);

}  // namespace huff
