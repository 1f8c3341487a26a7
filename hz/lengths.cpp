// Stored code lengths of frames (see lengths.h).
#include "hz/lengths.h"

#include <algorithm>
#include <array>
#include <bit>

namespace huff {

// Packs the code lengths of the 256 byte values into a map, two parameter bytes and a run of
// fixed-width excesses, and reads them back. The writer finds the shortest length and the width
// first, since each excess is stored against them. The reader works out the size of the run from
// the head, demands exactly that size, then unpacks. Both walk the byte values in ascending order,
// which alone ties an excess to its byte, so their order and bit packing must change together.
static int shortestLength(const CodeLengths& lengths) {
  int shortest = CODE_LENGTH_MAX;
  for (const int length : lengths) {
    if (length > 0) shortest = std::min(shortest, length);
  }
  return shortest;
}

static int excessWidth(const CodeLengths& lengths, int shortest) {
  int longest = shortest;
  for (const int length : lengths) longest = std::max(longest, length);
  // Lengths from 3 to 7 have a largest excess of 4, so the width is 3; equal lengths give 0 and
  // store no excess bits.
  int width = 0;
  while ((1 << width) <= longest - shortest) ++width;
  return width;
}

void hzPutLengths(const CodeLengths& lengths, std::vector<std::uint8_t>* bytes) {
  const int shortest = shortestLength(lengths);
  const int width = excessWidth(lengths, shortest);
  std::array<std::uint8_t, HZ_LENGTHS_MAP_BYTES> map{};
  for (int byte = 0; byte < 256; ++byte) {
    if (lengths[byte] > 0) map[byte / 8] = static_cast<std::uint8_t>(map[byte / 8] | 1u << (byte % 8));
  }
  bytes->insert(bytes->end(), map.begin(), map.end());
  bytes->push_back(static_cast<std::uint8_t>(shortest));
  bytes->push_back(static_cast<std::uint8_t>(width));
  std::uint32_t pending = 0;
  int count = 0;
  for (int byte = 0; byte < 256; ++byte) {
    if (lengths[byte] == 0) continue;
    // Fewer than 8 bits wait here between bytes. Excesses 0, 1, 1 at width 1 end as the single
    // byte 6.
    pending |= static_cast<std::uint32_t>(lengths[byte] - shortest) << count;
    count += width;
    for (; count >= 8; count -= 8, pending >>= 8) bytes->push_back(static_cast<std::uint8_t>(pending));
  }
  if (count > 0) bytes->push_back(static_cast<std::uint8_t>(pending));
}

static int mappedCount(std::span<const std::uint8_t> map) {
  int count = 0;
  for (const std::uint8_t bits : map) count += std::popcount(bits);
  return count;
}

std::size_t hzLengthsRestBytes(std::span<const std::uint8_t, HZ_LENGTHS_HEAD_BYTES> head) {
  // The cap bounds the result at 256 bytes even for a head whose width is not yet checked.
  const int width = std::min<int>(head[HZ_LENGTHS_MAP_BYTES + 1], 8);
  return (static_cast<std::size_t>(mappedCount(head.first(HZ_LENGTHS_MAP_BYTES)) * width) + 7) / 8;
}

static Failure refused(Refusal refusal) { return Failure{.code = Failed::LengthsRefused, .refusal = refusal}; }

Failure hzGetLengths(std::span<const std::uint8_t> bytes, CodeLengths* lengths) {
  if (bytes.size() < HZ_LENGTHS_HEAD_BYTES) return refused(Refusal::LengthsCutShort);
  const int shortest = bytes[HZ_LENGTHS_MAP_BYTES];
  const int width = bytes[HZ_LENGTHS_MAP_BYTES + 1];
  // A shortest length of 0 could leave a mapped byte without a code.
  if (shortest == 0 || width > 8) return refused(Refusal::LengthsUnsound);
  const std::size_t rest = hzLengthsRestBytes(bytes.first<HZ_LENGTHS_HEAD_BYTES>());
  // The exact size keeps the unpacking below within bytes, with no check at each read.
  if (bytes.size() != HZ_LENGTHS_HEAD_BYTES + rest) return refused(Refusal::LengthsCutShort);
  CodeLengths read{};
  std::size_t at = HZ_LENGTHS_HEAD_BYTES;
  std::uint32_t pending = 0;
  int count = 0;
  const std::uint32_t mask = (1u << width) - 1;
  for (int byte = 0; byte < 256; ++byte) {
    if ((bytes[byte / 8] >> (byte % 8) & 1) == 0) continue;
    while (count < width) {
      pending |= static_cast<std::uint32_t>(bytes[at++]) << count;
      count += 8;
    }
    read[byte] = shortest + static_cast<int>(pending & mask);
    pending >>= width;
    count -= width;
  }
  // Padding bits that are not 0 are damage like any other.
  if (pending != 0) return refused(Refusal::LengthsUnsound);
  HUFF_FORWARD_IF_FAILED(codeLengthsCheck(read));
  *lengths = read;
  return {};
}

}  // namespace huff
