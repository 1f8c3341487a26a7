// Interleaved streams (see interleave.h).
//
// The decoder keeps one lane a stream: a bit buffer, as fastdecode.cpp's,
// and the place of the next output byte in the stream's own part.  A round
// makes the same look-ups as fastDecode's, each one on every lane in turn, so
// the lanes' chains of table load -> shift -> mask -> table load run side by
// side.  A lane that meets a code longer than the index finishes it at the
// end of the round, as fastDecode does.
//
// Rounds run while every lane has room for a round's output in its own part,
// and its buffer has not read past the last stream: a lane reads on into the
// streams after its own, which changes nothing for sound streams and only
// decodes nonsense for others, which the end check then refuses.  The last
// bytes of each part are decoded one code at a time, and each lane must end
// exactly at its stream's size, with only 0 bits after it in its last byte.
#include "codec/interleave.h"

#include <algorithm>
#include <cstdint>

#include "common/endian.h"

namespace huff {

namespace {

constexpr unsigned INDEX_MASK = (1u << FAST_DECODE_TABLE_BITS) - 1;
// A refill leaves 56 bits or more, and a pass must leave an index of bits for
// the first look-up of the next one.
constexpr unsigned LOOKUPS_PER_PASS = 56 / FAST_DECODE_TABLE_BITS - 1;
constexpr unsigned PASSES_PER_ROUND = 2;
constexpr unsigned LENGTH_MASK = FAST_ENTRY_LENGTH_MASK;
constexpr unsigned BYTES_SHIFT = FAST_ENTRY_BYTES_SHIFT;
constexpr unsigned COUNT_SHIFT = FAST_ENTRY_COUNT_SHIFT;
constexpr unsigned MAX_BYTES_PER_ENTRY = FAST_ENTRY_MAX_BYTES;
// What a round may write and how far it may move a buffer's next byte.
constexpr std::size_t ROUND_BYTES = PASSES_PER_ROUND * LOOKUPS_PER_PASS * MAX_BYTES_PER_ENTRY;
constexpr std::size_t ROUND_ADVANCE = PASSES_PER_ROUND * 7;

std::uint32_t entryCount(std::uint32_t entry) { return entry >> COUNT_SHIFT; }
std::uint32_t entryBytes(std::uint32_t entry) { return entry >> BYTES_SHIFT; }

// Where a lane stands between batches of rounds.
struct Lane {
  std::uint64_t bits;        // the stream from the next code on: avail bits for sure, then the stream's or 0 bits
  unsigned avail;            // 0 to 63
  const std::uint8_t* next;  // the first byte none of whose bits is counted in avail
  std::uint8_t* to;

  // Full from bit on: 49 to 56 bits.
  void start(const std::uint8_t* data, std::uint64_t bit) {
    const std::uint8_t* byte = data + (bit >> 3);
    const unsigned skipped = static_cast<unsigned>(bit & 7);
    bits = loadLittleEndian<std::uint64_t>(byte) >> skipped;
    avail = 56 - skipped;
    next = byte + 7;
  }
  std::uint64_t position(const std::uint8_t* data) const {
    return 8 * static_cast<std::uint64_t>(next - data) - avail;
  }
};

// A stream must end exactly at its size, with only 0 bits after it in its last byte.
bool endsSoundly(const std::uint8_t* data, std::uint64_t bit, std::uint64_t endBit) {
  return bit == endBit && (endBit % 8 == 0 || (data[endBit / 8] >> (endBit % 8)) == 0);
}

}  // namespace

template <unsigned Streams>
InterleavedEncoder<Streams>::InterleavedEncoder(const FastEncoder* encoder, std::size_t textBytes,
                                                std::span<std::uint8_t> out)
    : encoder_(encoder), textBytes_(textBytes), out_(out),
      partEnd_(interleavedPartStart<Streams>(textBytes, 1)) {}

// The bits of the part's last byte stand in out already; the byte is
// counted here, and the next stream begins after it.
template <unsigned Streams>
void InterleavedEncoder<Streams>::endPart() {
  bits_[part_] = 8 * std::uint64_t{produced_ - streamStart_} + writer_.count;
  if (writer_.count > 0) out_[produced_++] = static_cast<std::uint8_t>(writer_.pending);
  writer_ = FastBitWriter{};
  streamStart_ = produced_;
  ++part_;
  if (part_ < Streams) partEnd_ = interleavedPartStart<Streams>(textBytes_, part_ + 1);
}

template <unsigned Streams>
bool InterleavedEncoder<Streams>::add(std::span<const std::uint8_t> text) {
  while (!text.empty() && !failed_) {
    while (taken_ == partEnd_ && part_ + 1 < Streams) endPart();
    if (taken_ == partEnd_) {
      failed_ = true;  // more text than was announced
      break;
    }
    const std::size_t take = std::min(text.size(), partEnd_ - taken_);
    for (std::size_t consumed = 0; consumed < take;) {
      if (out_.size() - produced_ < FAST_ENCODE_MIN_ROOM) {
        failed_ = true;
        return false;
      }
      const FastEncodeResult step =
          fastEncode(encoder_, &writer_, text.subspan(consumed, take - consumed), out_.subspan(produced_));
      consumed += step.consumed;
      produced_ += step.produced;
      if (step.missing >= 0) {
        missing_ = step.missing;
        failed_ = true;
        return false;
      }
    }
    taken_ += take;
    text = text.subspan(take);
  }
  return !failed_;
}

template <unsigned Streams>
InterleavedEncodeResult InterleavedEncoder<Streams>::finish(InterleavedBits<Streams>* bits) {
  if (failed_ || taken_ != textBytes_) return InterleavedEncodeResult{produced_, missing_, false};
  while (part_ < Streams) endPart();
  *bits = bits_;
  return InterleavedEncodeResult{produced_, -1, true};
}

template <unsigned Streams>
InterleavedEncodeResult interleavedEncode(const FastEncoder* encoder, std::span<const std::uint8_t> text,
                                          std::span<std::uint8_t> out, InterleavedBits<Streams>* bits) {
  InterleavedEncoder<Streams> coder(encoder, text.size(), out);
  coder.add(text);
  return coder.finish(bits);
}

template <unsigned Streams>
bool interleavedDecode(const FastDecoder* decoder, std::span<const std::uint8_t> data,
                       const InterleavedBits<Streams>& bits, std::span<std::uint8_t> text) {
  InterleavedBits<Streams> startBit{};
  std::size_t total = 0;
  if (!interleavedStarts<Streams>(bits, data.size(), &startBit, &total)) return false;
  if (data.size() - total < INTERLEAVED_DECODE_PAD) return false;

  const std::uint8_t* const bytes = data.data();
  const std::uint32_t* const table = decoder->table.data();
  std::array<Lane, Streams> lanes;
  std::array<std::uint64_t, Streams> endBit;
  std::array<std::uint8_t*, Streams> partEnd;
  for (unsigned k = 0; k < Streams; ++k) {
    lanes[k].start(bytes, startBit[k]);
    lanes[k].to = text.data() + interleavedPartStart<Streams>(text.size(), k);
    partEnd[k] = text.data() + interleavedPartStart<Streams>(text.size(), k + 1);
    endBit[k] = startBit[k] + bits[k];
  }

  // A round leaves a buffer at most 14 bytes past where it began, and a code
  // longer than the index is finished from there with reads of up to 40
  // bytes more: within the pad while every round begins at or before the end
  // of the streams.
  static_assert(INTERLEAVED_DECODE_PAD >= 14 + (FAST_CODE_MAX_BITS + 7) / 8 + 8, "the pad covers a round's reads");
  const std::uint8_t* const nextLimit = bytes + total;
  for (;;) {
    // Rounds that every lane has room and stream bytes for.
    std::size_t rounds = SIZE_MAX;
    for (unsigned k = 0; k < Streams; ++k) {
      const std::ptrdiff_t room = partEnd[k] - lanes[k].to;
      if (lanes[k].next > nextLimit || room < static_cast<std::ptrdiff_t>(FAST_DECODE_MIN_ROOM)) {
        rounds = 0;
        break;
      }
      rounds = std::min(rounds, (static_cast<std::size_t>(room) - FAST_DECODE_MIN_ROOM) / ROUND_BYTES + 1);
      rounds = std::min(rounds, static_cast<std::size_t>(nextLimit - lanes[k].next) / ROUND_ADVANCE + 1);
    }
    if (rounds == 0) break;
    std::uint64_t bits[Streams];
    unsigned avail[Streams];
    const std::uint8_t* next[Streams];
    std::uint8_t* to[Streams];
    for (unsigned k = 0; k < Streams; ++k) {
      bits[k] = lanes[k].bits;
      avail[k] = lanes[k].avail;
      next[k] = lanes[k].next;
      to[k] = lanes[k].to;
    }
    std::uint32_t entry[Streams];
    bool longCode = false;
    for (; rounds > 0 && !longCode; --rounds) {
      for (unsigned pass = 0; pass < PASSES_PER_ROUND; ++pass) {
        for (unsigned k = 0; k < Streams; ++k) {
          entry[k] = table[bits[k] & INDEX_MASK];
          const unsigned held = avail[k] & LENGTH_MASK;
          bits[k] |= loadLittleEndian<std::uint64_t>(next[k]) << held;
          next[k] += (63 - held) >> 3;
          avail[k] = held | 56;
        }
        for (unsigned lookup = 0;; ++lookup) {
          for (unsigned k = 0; k < Streams; ++k) {
            storeLittleEndian<std::uint32_t>(to[k], entryBytes(entry[k]));
            to[k] += entryCount(entry[k]);
            bits[k] >>= entry[k] & LENGTH_MASK;
            avail[k] -= entry[k];  // the bits above the length go past LENGTH_MASK, which is all that is read
          }
          if (lookup + 1 == LOOKUPS_PER_PASS) break;
          for (unsigned k = 0; k < Streams; ++k) entry[k] = table[bits[k] & INDEX_MASK];
        }
      }
      for (unsigned k = 0; k < Streams; ++k) longCode |= entryCount(entry[k]) == 0;
    }
    for (unsigned k = 0; k < Streams; ++k) {
      lanes[k] = Lane{bits[k], avail[k] & LENGTH_MASK, next[k], to[k]};
      if (entryCount(entry[k]) != 0) continue;
      // A code longer than the index: the look-ups after it repeated it.
      std::uint64_t bit = lanes[k].position(bytes);
      *lanes[k].to++ = fastDecodeOne(decoder, bytes, &bit);
      std::uint8_t* const at = lanes[k].to;
      lanes[k].start(bytes, bit);
      lanes[k].to = at;
    }
  }

  for (unsigned k = 0; k < Streams; ++k) {
    std::uint64_t bit = lanes[k].position(bytes);
    for (std::uint8_t* to = lanes[k].to; to != partEnd[k]; ++to) {
      if (bit >= endBit[k]) return false;
      *to = fastDecodeOne(decoder, bytes, &bit);
    }
    if (!endsSoundly(bytes, bit, endBit[k])) return false;
  }
  return true;
}

#define HUFF_INTERLEAVE_INSTANCES(Streams)                                                                       \
  template class InterleavedEncoder<Streams>;                                                                    \
  template InterleavedEncodeResult interleavedEncode<Streams>(const FastEncoder*, std::span<const std::uint8_t>, \
                                                              std::span<std::uint8_t>, InterleavedBits<Streams>*); \
  template bool interleavedDecode<Streams>(const FastDecoder*, std::span<const std::uint8_t>,                   \
                                           const InterleavedBits<Streams>&, std::span<std::uint8_t>);
HUFF_INTERLEAVE_INSTANCES(2)
HUFF_INTERLEAVE_INSTANCES(3)
HUFF_INTERLEAVE_INSTANCES(4)
#undef HUFF_INTERLEAVE_INSTANCES

}  // namespace huff
