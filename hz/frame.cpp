// Frames as stored (see frame.h).
#include "hz/frame.h"

#include <bit>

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
  // Built on the first call, and once only even when several threads arrive together; callers may
  // keep the reference.
  static const CodeLengths builtin = codeLengthsOfTree(mytree_data);
  return builtin;
}

// One byte for every seven bits, and one for 0: 127 takes 1 byte, 128 takes 2. The loop must match
// hzPutVarint's, because hzContextFrameBytes predicts sizes with it.
std::size_t hzVarintBytes(std::uint64_t value) {
  std::size_t bytes = 1;
  for (; value >= 0x80; value >>= 7) ++bytes;
  return bytes;
}

void hzPutVarint(std::uint64_t value, std::vector<std::uint8_t>* bytes) {
  // The high bit marks that more bytes follow: 300 goes out as 0xAC, then 0x02.
  for (; value >= 0x80; value >>= 7) bytes->push_back(static_cast<std::uint8_t>(value | 0x80));
  bytes->push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t hzFrameStreamBytes(const HzStreamBits& bits) { return interleavedBytes<HZ_FRAME_STREAMS>(bits); }

void hzPutFrameHeader(HzFrameKind kind, std::uint64_t length, const HzStreamBits& bits,
                      std::span<const std::uint8_t> storedLengths, std::vector<std::uint8_t>* bytes) {
  // bytes is emptied first, so storedLengths must not be a view into it.
  bytes->clear();
  bytes->push_back(static_cast<std::uint8_t>(kind));
  hzPutVarint(length, bytes);
  for (const std::uint64_t streamBits : bits) hzPutVarint(streamBits, bytes);
  bytes->insert(bytes->end(), storedLengths.begin(), storedLengths.end());
}

// Wide enough for the largest part with every code at its longest. With six streams, n = 100 gives
// parts of up to 17 bytes; at longest 12 that is 204 bits, a count of width 8. Writer and reader
// both derive the width, so it is not stored.
unsigned hzContextCountBits(std::uint64_t n, unsigned longest) {
  const std::uint64_t largestPart = n / HZ_CONTEXT_STREAMS + (n % HZ_CONTEXT_STREAMS != 0);
  return static_cast<unsigned>(std::bit_width(largestPart * longest));
}

std::size_t hzContextCountsBytes(std::uint64_t n, unsigned longest) {
  return (HZ_CONTEXT_STREAMS * hzContextCountBits(n, longest) + 7) / 8;
}

// Must agree field by field with hzPutContextFrameHeader. A Previous frame with n = 100, longest
// 12 and 401 code bits takes 2 + 0 + 6 + 50 + 1 = 59 bytes.
std::uint64_t hzContextFrameBytes(HzFrameKind kind, std::uint64_t n, std::size_t modelBytes, unsigned longest,
                                  std::uint64_t codeBits) {
  const std::uint64_t head = 1 + hzVarintBytes(n);
  if (kind == HzFrameKind::Stored) return head + n;
  const std::uint64_t model = kind == HzFrameKind::Own ? modelBytes : 0;
  return head + model + hzContextCountsBytes(n, longest) + codeBits / 8 + (codeBits % 8 != 0);
}

void hzPutContextFrameHeader(HzFrameKind kind, std::uint64_t n, std::span<const std::uint8_t> model, unsigned longest,
                             const ContextBits& bits, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  bytes->push_back(static_cast<std::uint8_t>(kind));
  hzPutVarint(n, bytes);
  if (kind == HzFrameKind::Stored) return;
  // The model goes before the counts because a reader needs its longest code to know their width.
  if (kind == HzFrameKind::Own) bytes->insert(bytes->end(), model.begin(), model.end());
  // The counts, highest bit first, w bits each.
  const unsigned width = hzContextCountBits(n, longest);
  std::uint64_t pending = 0;
  unsigned held = 0;
  for (const std::uint64_t count : bits) {
    // Only the low width bits of a count are written, so each count must fit the width that n and
    // longest give.
    for (unsigned bit = width; bit-- > 0;) {
      pending = pending << 1 | ((count >> bit) & 1);
      if (++held == 8) {
        bytes->push_back(static_cast<std::uint8_t>(pending));
        pending = 0;
        held = 0;
      }
    }
  }
  // Moves the last bits to the top of their byte, leaving 0 bits below them.
  if (held > 0) bytes->push_back(static_cast<std::uint8_t>(pending << (8 - held)));
}

Failure hzGetContextCounts(std::span<const std::uint8_t> field, std::uint64_t n, unsigned longest,
                           std::uint64_t frameNumber, ContextBits* bits) {
  const unsigned width = hzContextCountBits(n, longest);
  std::uint64_t at = 0;
  // Bit 0 is the highest bit of the first byte, as the writer puts them. The index is not checked,
  // so field must hold width bits for every stream.
  const auto bitAt = [&](std::uint64_t k) { return (field[k / 8] >> (7 - k % 8)) & 1u; };
  for (unsigned part = 0; part < HZ_CONTEXT_STREAMS; ++part) {
    std::uint64_t count = 0;
    for (unsigned k = 0; k < width; ++k) count = count << 1 | bitAt(at++);
    (*bits)[part] = count;
    const std::uint64_t bytes = contextPartStart(n, part + 1) - contextPartStart(n, part);
    // A code takes 1 to longest bits: at longest 12, a part of 17 bytes needs 17 to 204.
    if (count < bytes || count > bytes * longest) return frameFault(frameNumber, Refusal::FrameStreamSize);
  }
  for (; at < 8 * field.size(); ++at) {
    if (bitAt(at) != 0) return frameFault(frameNumber, Refusal::FrameStreamSize);
  }
  return {};
}

Failure hzCheckFrameSizes(std::uint8_t version, std::uint64_t remaining, std::uint64_t v2StreamBytes,
                          HzFrameRecord* record) {
  const std::uint64_t length = record->textBytes;
  // Bounding length first keeps the products with FAST_CODE_MAX_BITS below from overflowing.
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
    // A text of 10 bytes splits at 0, 3, 6 and 10, into parts of 3, 3 and 4. A text of 1 byte
    // leaves the first two parts empty, and an empty part must have 0 bits.
    const std::uint64_t part =
        interleavedPartStart<HZ_FRAME_STREAMS>(length, k + 1) - interleavedPartStart<HZ_FRAME_STREAMS>(length, k);
    const std::uint64_t bits = record->streamBits[k];
    if (bits < part || bits > part * FAST_CODE_MAX_BITS) return frameFault(record->number, Refusal::FrameStreamSize);
  }
  record->streamBytes = hzFrameStreamBytes(record->streamBits);
  return {};
}

}  // namespace huff
