// Frames as stored (see frame.h).
#include "hz/frame.h"

#include "codec/fastencode.h"
#include "codec/mytree.h"
#include "files/packedstream.h"
#include "hz/header.h"

namespace huff {

namespace {

Failure frameFault(std::uint64_t number, Refusal why) {
  return Failure{.code = Failed::Frame, .refusal = why, .frame = number};
}

}  // namespace

// Asked for by every text that is sized against the built-in tree.
const CodeLengths& hzBuiltinLengths() {
  static const CodeLengths builtin = codeLengthsOfTree(mytree_data);
  return builtin;
}

std::size_t hzVarintBytes(std::uint64_t value) {
  std::size_t bytes = 1;
  for (; value >= 0x80; value >>= 7) ++bytes;
  return bytes;
}

void hzPutVarint(std::uint64_t value, std::vector<std::uint8_t>* bytes) {
  for (; value >= 0x80; value >>= 7) bytes->push_back(static_cast<std::uint8_t>(value | 0x80));
  bytes->push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t hzFrameStreamBytes(const HzStreamBits& bits) { return interleavedBytes<HZ_FRAME_STREAMS>(bits); }

std::size_t hzFrameHeaderBytes(std::uint64_t length, const HzStreamBits& bits, std::size_t storedLengths) {
  std::size_t bytes = 1 + hzVarintBytes(length) + storedLengths;
  for (const std::uint64_t streamBits : bits) bytes += hzVarintBytes(streamBits);
  return bytes;
}

// One pass over the lengths for every part: a frame is priced with a few
// trees, and this is what its price costs.
HzStreamBits hzStreamBitsOf(const HzPartCounts& parts, const CodeLengths& lengths) {
  HzStreamBits bits{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto length = static_cast<std::uint64_t>(lengths[byte]);
    for (unsigned k = 0; k < HZ_FRAME_STREAMS; ++k) bits[k] += static_cast<std::uint64_t>(parts[k][byte]) * length;
  }
  return bits;
}

std::uint64_t hzFrameBytes(std::uint64_t length, const HzStreamBits& bits, std::size_t storedLengths) {
  return hzFrameHeaderBytes(length, bits, storedLengths) + hzFrameStreamBytes(bits);
}

void hzPutFrameHeader(HzFrameKind kind, std::uint64_t length, const HzStreamBits& bits,
                      std::span<const std::uint8_t> storedLengths, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  bytes->push_back(static_cast<std::uint8_t>(kind));
  hzPutVarint(length, bytes);
  for (const std::uint64_t streamBits : bits) hzPutVarint(streamBits, bytes);
  bytes->insert(bytes->end(), storedLengths.begin(), storedLengths.end());
}

Failure hzCheckFrameSizes(std::uint8_t version, std::uint64_t remaining, std::uint64_t v2StreamBytes,
                          HzFrameRecord* record) {
  const std::uint64_t length = record->textBytes;
  if (length == 0 || length > HZ_FRAME_LIMIT) return frameFault(record->number, Refusal::FrameLength);
  if (length > remaining) return Failure{Failed::LengthMismatch};
  record->interleaved = version == HZ_VERSION_STREAMS;
  if (!record->interleaved) {
    // The most a stream of length bytes can take: every code 255 bits.
    if (v2StreamBytes < 2 || v2StreamBytes > packedStreamBytes(length * FAST_CODE_MAX_BITS) ||
        length > 8 * (v2StreamBytes - 1)) {
      return frameFault(record->number, Refusal::FrameStreamSize);
    }
    record->streamBytes = v2StreamBytes;
    return {};
  }
  // A part of m bytes takes m to 255 * m bits.
  for (unsigned k = 0; k < HZ_FRAME_STREAMS; ++k) {
    const std::uint64_t part =
        interleavedPartStart<HZ_FRAME_STREAMS>(length, k + 1) - interleavedPartStart<HZ_FRAME_STREAMS>(length, k);
    const std::uint64_t bits = record->streamBits[k];
    if (bits < part || bits > part * FAST_CODE_MAX_BITS) return frameFault(record->number, Refusal::FrameStreamSize);
  }
  record->streamBytes = hzFrameStreamBytes(record->streamBits);
  return {};
}

}  // namespace huff
