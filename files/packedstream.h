// The packed stream, the one format every coder here writes: the code bits
// fill data bytes from the lowest bit of each byte upwards, then one trailer
// byte gives the number of valid bits in the last data byte, 1 to 8.  A stream
// without bits (the packed file of an empty text) is its trailer alone, the
// single byte EMPTY_STREAM_BYTE.  Nothing but the end of the data marks the
// trailer, so a reader holds the last two bytes back until the data ends.
//
// A trailer that no writer makes is read two ways:
// - leniently, as huff reads its packed files (the bit files, the fast engine,
//   the public face): a trailer above 8 counts as 8 and a trailer of 0 as no
//   bit of the last data byte, yet the first bit of a stream is always read;
// - strictly, as the frames of a .hz file are checked: only 1 to 8 is sound.
//
// Every coder, reader and size estimate takes these rules from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace huff {

constexpr std::size_t PACKED_TRAILER_BYTES = 1;
constexpr std::uint8_t PACKED_FULL_BYTE_BITS = 8;

// The whole packed stream of an empty text: the trailer of a stream without bits.
constexpr std::uint8_t EMPTY_STREAM_BYTE = PACKED_FULL_BYTE_BITS;

// The trailer a writer puts after its last data byte, given the bits pending
// in that byte (0 to 7): a full last byte, or no data byte at all, gives 8.
constexpr std::uint8_t packedTrailer(unsigned pendingBits) {
  return static_cast<std::uint8_t>(pendingBits != 0 ? pendingBits : PACKED_FULL_BYTE_BITS);
}

// The bit after the last valid one of streamBytes bytes (at least 2, the
// trailer the last), read leniently.  wholeStream says that the bytes begin
// with the stream's first bit, which is read whatever the trailer says.
constexpr std::uint64_t packedValidBits(std::uint64_t streamBytes, std::uint8_t trailer, bool wholeStream) {
  const std::uint64_t lastBits = trailer > PACKED_FULL_BYTE_BITS ? PACKED_FULL_BYTE_BITS : trailer;
  const std::uint64_t bits = 8 * (streamBytes - 2) + lastBits;
  return bits == 0 && wholeStream ? 1 : bits;
}

// The strict reading: whether a trailer is one that a writer makes.
constexpr bool packedTrailerSound(std::uint8_t trailer) { return trailer >= 1 && trailer <= PACKED_FULL_BYTE_BITS; }

// The bit after the last valid one of streamBytes bytes (at least 2) whose
// trailer is sound.
constexpr std::uint64_t packedSoundBits(std::uint64_t streamBytes, std::uint8_t trailer) {
  return 8 * (streamBytes - 2) + trailer;
}

// The size of the stream, trailer included, of codeBits bits of codes.
constexpr std::uint64_t packedStreamBytes(std::uint64_t codeBits) { return (codeBits + 7) / 8 + PACKED_TRAILER_BYTES; }

// Clears every bit of bytes from bit on.  A code cut short by the end of a
// stream is completed with 0 bits, Left links, as the per-bit reader does.
inline void packedClearFromBit(std::span<std::uint8_t> bytes, std::uint64_t bit) {
  std::size_t at = static_cast<std::size_t>(bit / 8);
  if (at >= bytes.size()) return;
  if (bit % 8 != 0) bytes[at++] &= static_cast<std::uint8_t>((1u << (bit % 8)) - 1);
  std::memset(bytes.data() + at, 0, bytes.size() - at);
}

// Sets every bit of bytes from bit on: padding of Right links, for a decoder
// that ends on the all-Right leaf.
inline void packedSetFromBit(std::span<std::uint8_t> bytes, std::uint64_t bit) {
  std::size_t at = static_cast<std::size_t>(bit / 8);
  if (at >= bytes.size()) return;
  if (bit % 8 != 0) bytes[at++] |= static_cast<std::uint8_t>(0xFF << (bit % 8));
  std::memset(bytes.data() + at, 0xFF, bytes.size() - at);
}

}  // namespace huff
