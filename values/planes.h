// Byte planes and deltas of arrays of numbers, forward and back.
//
// A code over single bytes gives each byte of a value the same tree, though
// the high byte of a float (its sign and exponent) and its low bytes (noise)
// have nothing in common.  Regrouping the bytes by their place in the value
// ("planes") lets each place have trees of its own; differencing a smooth
// series first turns its values into small numbers, whose high bytes are
// almost always 0 or 0xFF.
//
// A text is transformed in blocks of VALUE_BLOCK_BYTES (the last one
// shorter), each by itself, so that a block is transformed, read back and
// expanded without any other.  A block of n bytes holds m = n / w values of
// w bytes and a tail of n % w bytes, and becomes:
//
//   [p*m, (p+1)*m)  plane p, for p from 0 to w - 1: the byte of significance
//                   w - 1 - p of each value (plane 0 the most significant),
//                   whatever the values' byte order
//   [w*m, n)        the tail, as it was
//
// With signLast, each value, read in its own byte order, first has its
// highest bit moved to its lowest place (a rotation by one bit).  With a
// delta, each value v[i] (rotated or not) is then replaced by v[i] - v[i-1]
// (v[-1] = 0 at the start of a block), unsigned and wrapping; what they make
// is stored in planes as above.  A
// width of 1 with no delta leaves a block as it is.
//
// The kernels move 16 values at a time in SSE2 registers where the compiler
// has them (every x86-64), byte by byte elsewhere; both give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "values/valuetype.h"

namespace huff {

inline constexpr std::size_t VALUE_BLOCK_BYTES = std::size_t{1} << 20;

// The planes of block (block.size() at most VALUE_BLOCK_BYTES, planes the
// same size).
void valuesToPlanes(const ValueTransform& transform, std::span<const std::uint8_t> block,
                    std::span<std::uint8_t> planes);
// The block that planes (of the same size as block) were made from.
void valuesFromPlanes(const ValueTransform& transform, std::span<const std::uint8_t> planes,
                      std::span<std::uint8_t> block);

// A stretch of a transformed block read without the rest of the block: the
// part from offset `from` that lies in one plane (or in the tail), at most
// count bytes of it, and the bytes of the block it is made from.
struct ValuePlaneRun {
  std::size_t bytes = 0;         // of the transformed block, from `from`
  std::size_t sourceOffset = 0;  // in the block
  std::size_t sourceBytes = 0;
};
// blockBytes: the size of the whole block; from < blockBytes, count > 0.
ValuePlaneRun valuesPlaneRun(const ValueTransform& transform, std::size_t blockBytes, std::size_t from,
                             std::size_t count);
// The run's bytes into out (run.bytes of them), from the block's bytes that
// the run names (source, run.sourceBytes of them).
void valuesPlaneRunBytes(const ValueTransform& transform, std::size_t blockBytes, std::size_t from,
                         const ValuePlaneRun& run, std::span<const std::uint8_t> source, std::span<std::uint8_t> out);

// The plane above a stretch of a transformed block, whose bytes can give
// the stretch's bytes their contexts: for the count bytes from `from` of a
// block of blockBytes bytes of m values, the same values' bytes in the
// plane before, which begin m bytes earlier, as many of them as lie in
// planes 1 and after; the bytes of the tail, past the planes, have none.
// Found where the stretch lies in the block, in planes 1 and after (and the
// tail), and no more than m of its bytes have bytes above, so that those lie
// before the stretch (a stretch of two whole planes would be its own
// contexts): never for a width of 1, plane 0 or a block of no whole value.
struct ValuePlaneAbove {
  bool found = false;
  std::size_t from = 0;   // in the transformed block
  std::size_t bytes = 0;  // of the stretch's first that have bytes above (the rest are the tail's)
};
ValuePlaneAbove valuesPlaneAbove(const ValueTransform& transform, std::size_t blockBytes, std::size_t from,
                                 std::size_t count);

}  // namespace huff
