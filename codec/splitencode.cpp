// Compression of one block on a work crew (see splitencode.h).
//
// A first round counts the code bits of every unit of the text (a 32nd of a
// chunk); the units are then gathered into chunks of about an equal share of
// the bits, and the running sums give each chunk its bit in the stream.  A chunk is coded through a small piece of
// scratch memory of its own, because the encoder stores eight bytes at a time
// past its output, and copied from there into the block writer; the byte
// where two chunks meet is left to the caller's thread, which ORs the two
// halves together once the round is over.  The chunks of a block whose output
// would not fit one writer block are coded in groups that do, and where codes
// are long the chunks are small, so that every group still has a chunk for
// every thread; a block that
// holds a byte without a leaf is coded in one thread, which stops at that byte
// exactly as the one-thread engine does.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "codec/splitencode.h"

namespace huff {

constexpr std::size_t SCRATCH_BYTES = std::size_t{64} << 10;
constexpr std::size_t UNITS_PER_CHUNK = 32;

// An odd size, so that with codes of one bit the chunk borders fall at every bit offset of a byte.
static std::size_t unitBytesFor(std::size_t chunkBytes) {
  return std::max<std::size_t>(1, chunkBytes / UNITS_PER_CHUNK) | 1;
}

Failure encodeInOneThread(const FastEncoder* encoder, FastBitWriter* bits, std::span<const std::uint8_t> text,
                          BlockWriter* packed) {
  while (!text.empty()) {
    if (!packed->flushWhenBelow(FAST_ENCODE_MIN_ROOM)) return Failure{Failed::PackedWrite, errno};
    const FastEncodeResult coded = fastEncode(encoder, bits, text, packed->room());
    packed->taken(coded.produced);
    text = text.subspan(coded.consumed);
    if (coded.missing >= 0) return Failure{Failed::NoCode, 0, coded.missing};
  }
  return {};
}

SplitEncoder::SplitEncoder(WorkCrew* crew, const FastEncoder* encoder, std::size_t chunkBytes, std::size_t maxChunks)
    : crew_(crew),
      encoder_(encoder),
      unitBytes_(unitBytesFor(chunkBytes)),
      units_(chunkBytes * maxChunks / unitBytes_ + 1),
      chunks_(maxChunks),
      scratch_(new std::uint8_t[maxChunks * SCRATCH_BYTES]) {}

// Codes the chunk at its place: bytes wholly its own go to out, the shared first byte and the tail aside.
void SplitEncoder::codeChunk(Chunk* chunk, std::uint8_t* out) const {
  std::uint8_t* const scratch = scratch_.get() + SCRATCH_BYTES * static_cast<std::size_t>(chunk - chunks_.data());
  const std::span<std::uint8_t> piece(scratch, SCRATCH_BYTES);
  const bool sharesFirst = chunk->startBit % 8 != 0;
  std::uint8_t* to = out + chunk->startBit / 8;
  FastBitWriter bits{0, static_cast<unsigned>(chunk->startBit % 8)};
  std::span<const std::uint8_t> rest = chunk->text;
  chunk->produced = 0;
  while (!rest.empty()) {
    // No byte is missing: the count found none.
    const FastEncodeResult coded = fastEncode(encoder_, &bits, rest, piece);
    rest = rest.subspan(coded.consumed);
    std::size_t from = 0;
    if (chunk->produced == 0 && sharesFirst && coded.produced > 0) {
      chunk->first = scratch[0];
      from = 1;
    }
    if (coded.produced > from) std::memcpy(to + chunk->produced + from, scratch + from, coded.produced - from);
    chunk->produced += coded.produced;
  }
  chunk->tail = static_cast<std::uint8_t>(bits.pending);
}

Failure SplitEncoder::encode(FastBitWriter* bits, std::span<const std::uint8_t> text, BlockWriter* packed) {
  const std::size_t units = (text.size() + unitBytes_ - 1) / unitBytes_;
  if (units > units_.size()) return encodeInOneThread(encoder_, bits, text, packed);
  for (std::size_t i = 0; i < units; ++i) {
    units_[i] = Unit{text.subspan(i * unitBytes_, std::min(unitBytes_, text.size() - i * unitBytes_)), 0, false};
  }
  crew_->run(units,
             [this](std::size_t i) { units_[i].bits = fastCodedBits(encoder_, units_[i].text, &units_[i].missing); });
  std::uint64_t totalBits = 0;
  for (std::size_t i = 0; i < units; ++i) {
    if (units_[i].missing) return encodeInOneThread(encoder_, bits, text, packed);
    totalBits += units_[i].bits;
  }

  if (!packed->flushWhenBelow(FAST_ENCODE_MIN_ROOM)) return Failure{Failed::PackedWrite, errno};
  const std::size_t blockRoom = packed->blockSize() - FAST_ENCODE_MIN_ROOM;
  // Chunks of about an equal share of the bits, and a whole group of them within one block.
  const std::uint64_t shareBits =
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(8 * std::uint64_t{blockRoom}, totalBits) / chunks_.size());
  for (std::size_t unit = 0; unit < units;) {
    std::uint64_t at = bits->count;
    std::size_t count = 0;
    const auto fits = [&](std::uint64_t more) { return (at + more) / 8 <= blockRoom; };
    while (unit < units && count < chunks_.size() && fits(units_[unit].bits)) {
      Chunk& chunk = chunks_[count++];
      chunk = Chunk{};
      chunk.startBit = at;
      const std::size_t first = unit;
      std::uint64_t chunkBits = 0;
      do {
        chunkBits += units_[unit++].bits;
      } while (unit < units && chunkBits + units_[unit].bits <= shareBits && fits(chunkBits + units_[unit].bits));
      const std::size_t from = first * unitBytes_;
      chunk.text = text.subspan(from, std::min(text.size(), unit * unitBytes_) - from);
      at += chunkBits;
    }
    if (count == 0) {
      // Codes so long that one unit outgrows a block: in this thread, block by block.
      HUFF_FORWARD_IF_FAILED(encodeInOneThread(encoder_, bits, units_[unit++].text, packed));
      continue;
    }
    if (!packed->flushWhenBelow(at / 8 + FAST_ENCODE_MIN_ROOM)) return Failure{Failed::PackedWrite, errno};
    std::uint8_t* const out = packed->room().data();
    crew_->run(count, [this, out](std::size_t i) { codeChunk(&chunks_[i], out); });

    // Join the chunks where they share a byte, carrying the bits that do not yet fill one.
    std::uint8_t carry = static_cast<std::uint8_t>(bits->pending);
    for (std::size_t i = 0; i < count; ++i) {
      const Chunk& chunk = chunks_[i];
      if (chunk.produced == 0) {
        carry |= chunk.tail;
        continue;
      }
      if (chunk.startBit % 8 != 0) out[chunk.startBit / 8] = static_cast<std::uint8_t>(carry | chunk.first);
      carry = chunk.tail;
    }
    packed->taken(static_cast<std::size_t>(at / 8));
    *bits = FastBitWriter{carry, static_cast<unsigned>(at % 8)};
  }
  return {};
}

}  // namespace huff
