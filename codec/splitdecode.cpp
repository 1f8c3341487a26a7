// Expansion of one range of the stream on a work crew (see splitdecode.h).
//
// Chunk 0 starts at the true code start; every other chunk starts at a byte
// border and notes where each of its codes begins in the first windowBits.
// The caller's thread then takes the chunks in order.  The decoding before a
// chunk ended at the chunk's true first code start; from there it decodes one
// code at a time until it meets a start that the chunk noted, and the chunk's
// text from that code on is the true text.  Past the window without a meeting,
// the chunk is decoded again in the caller's thread.  Last, the crew copies
// the chunks' texts into the writer side by side.
#include <algorithm>
#include <cstring>

#include "codec/splitdecode.h"

namespace huff {

// Most chunks of a block falling out of step means that this stream does not
// fall into step (codes whose lengths share a factor, for instance), and the
// rest of it is decoded in one thread.
static bool mostFailed(std::size_t failed, std::size_t tried) { return tried >= 2 && 2 * failed > tried; }

bool decodeInOneThread(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t* bit,
                       std::uint64_t stopBit, BlockWriter* text) {
  while (*bit < stopBit) {
    if (!text->flushWhenBelow(FAST_DECODE_MIN_ROOM)) return false;
    const FastDecodeResult decoded = fastDecode(decoder, data, *bit, stopBit, text->room());
    *bit = decoded.endBit;
    text->taken(decoded.produced);
  }
  return true;
}

SplitDecoder::SplitDecoder(WorkCrew* crew, const FastDecoder* decoder, std::size_t chunkBytes, std::size_t windowBits,
                           std::size_t maxChunks)
    : crew_(crew),
      decoder_(decoder),
      chunkBytes_(chunkBytes),
      windowBits_(std::min(windowBits, 8 * chunkBytes)),
      chunks_(maxChunks),
      texts_(new std::uint8_t[maxChunks * (8 * chunkBytes + FAST_DECODE_MIN_ROOM)]),
      starts_(new std::uint32_t[maxChunks * windowBits_]),
      caught_(new std::uint8_t[maxChunks * windowBits_]) {}

void SplitDecoder::decodeChunk(Chunk* chunk, const std::uint8_t* data) const {
  const std::span<std::uint8_t> room(chunk->text, 8 * chunkBytes_ + FAST_DECODE_MIN_ROOM);
  std::uint64_t bit = chunk->startBit;
  chunk->marked = 0;
  if (chunk->windowEnd > chunk->startBit) {
    const FastDecodeResult marked =
        fastDecodeMarking(decoder_, data, chunk->startBit, chunk->windowEnd, room, chunk->starts);
    chunk->marked = marked.produced;
    bit = marked.endBit;
  }
  // The room holds a byte for every bit of the chunk, so one call decodes it all.
  const FastDecodeResult rest = fastDecode(decoder_, data, bit, chunk->stopBit, room.subspan(chunk->marked));
  chunk->produced = chunk->marked + rest.produced;
  chunk->endBit = bit < chunk->stopBit ? rest.endBit : bit;
}

// Brings the true decoding, at *bit, through the chunk, and says what of the
// chunk's text it takes; false when the chunk's own decoding was of no use.
bool SplitDecoder::takeChunk(Chunk* chunk, const std::uint8_t* data, std::uint64_t* bit) const {
  std::uint8_t* const caught = caught_.get() + windowBits_ * static_cast<std::size_t>(chunk - chunks_.data());
  std::size_t start = 0;
  chunk->caught = 0;
  while (*bit < chunk->stopBit && *bit < chunk->windowEnd) {
    while (start < chunk->marked && chunk->startBit + chunk->starts[start] < *bit) ++start;
    if (start < chunk->marked && chunk->startBit + chunk->starts[start] == *bit) {
      chunk->from = start;
      chunk->to = chunk->produced;
      *bit = chunk->endBit;
      return true;
    }
    caught[chunk->caught++] = fastDecodeOne(decoder_, data, bit);
  }
  chunk->from = chunk->to = 0;
  if (*bit >= chunk->stopBit) return true;  // the chunk's codes were all caught on the way
  // Out of step: the rest of the chunk again, over its own text, which has room for it.
  const FastDecodeResult rest =
      fastDecode(decoder_, data, *bit, chunk->stopBit,
                 std::span<std::uint8_t>(chunk->text, 8 * chunkBytes_ + FAST_DECODE_MIN_ROOM));
  *bit = rest.endBit;
  chunk->to = rest.produced;
  return false;
}

// Copies the chunks' texts into the writer side by side, as many at a time as one block holds.
bool SplitDecoder::putChunks(std::size_t count, BlockWriter* text) {
  const auto sizeOf = [](const Chunk& chunk) { return chunk.caught + (chunk.to - chunk.from); };
  for (std::size_t group = 0; group < count;) {
    std::size_t end = group;
    std::size_t total = 0;
    while (end < count && total + sizeOf(chunks_[end]) <= text->blockSize()) total += sizeOf(chunks_[end++]);
    if (end == group) {
      // One chunk's text outgrows a block: in pieces, in this thread.
      const Chunk& chunk = chunks_[group++];
      const std::uint8_t* const caught =
          caught_.get() + windowBits_ * static_cast<std::size_t>(&chunk - chunks_.data());
      if (!putBytes(text, std::span<const std::uint8_t>(caught, chunk.caught)) ||
          !putBytes(text, std::span<const std::uint8_t>(chunk.text + chunk.from, chunk.to - chunk.from))) {
        return false;
      }
      continue;
    }
    if (!text->flushWhenBelow(total)) return false;
    std::uint8_t* const out = text->room().data();
    std::size_t at = 0;
    for (std::size_t i = group; i < end; ++i) {
      chunks_[i].outAt = at;
      at += sizeOf(chunks_[i]);
    }
    crew_->run(end - group, [this, group, out](std::size_t i) {
      const Chunk& chunk = chunks_[group + i];
      std::uint8_t* to = out + chunk.outAt;
      std::memcpy(to, caught_.get() + windowBits_ * (group + i), chunk.caught);
      std::memcpy(to + chunk.caught, chunk.text + chunk.from, chunk.to - chunk.from);
    });
    text->taken(total);
    group = end;
  }
  return true;
}

bool SplitDecoder::decode(const std::uint8_t* data, std::uint64_t* bit, std::uint64_t stopBit, BlockWriter* text) {
  if (*bit >= stopBit) return true;
  const std::uint64_t chunkBits = 8 * std::uint64_t{chunkBytes_};
  const std::uint64_t firstByte = *bit / 8;
  std::size_t count = 0;
  while (count < chunks_.size() && 8 * firstByte + count * chunkBits < stopBit) {
    Chunk& chunk = chunks_[count];
    chunk.startBit = count == 0 ? *bit : 8 * firstByte + count * chunkBits;
    chunk.stopBit = std::min(stopBit, 8 * firstByte + (count + 1) * chunkBits);
    chunk.windowEnd = count == 0 ? chunk.startBit : std::min(chunk.stopBit, chunk.startBit + windowBits_);
    chunk.text = texts_.get() + count * (8 * chunkBytes_ + FAST_DECODE_MIN_ROOM);
    chunk.starts = starts_.get() + count * windowBits_;
    ++count;
  }
  if (inOneThread_ || count < 2 || chunks_[count - 1].stopBit != stopBit) {
    return decodeInOneThread(decoder_, data, bit, stopBit, text);
  }
  crew_->run(count, [this, data](std::size_t i) { decodeChunk(&chunks_[i], data); });

  chunks_[0].caught = 0;
  chunks_[0].from = 0;
  chunks_[0].to = chunks_[0].produced;
  *bit = chunks_[0].endBit;
  std::size_t failed = 0;
  for (std::size_t i = 1; i < count; ++i) {
    if (!takeChunk(&chunks_[i], data, bit)) ++failed;
  }
  if (mostFailed(failed, count - 1)) inOneThread_ = true;
  return putChunks(count, text);
}

}  // namespace huff
