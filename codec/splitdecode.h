// Decoding one block of a packed stream on every thread of a crew, with the
// bytes of one thread.
//
// A decoder cannot know where a code begins inside the stream, so each chunk
// but the first starts at a byte of its own and notes where its codes begin.
// Huffman codes fall back into step after a few bits: once the true decoding,
// coming from the chunk before, meets one of those code starts, the rest of
// the chunk is exact.  A chunk that does not fall into step within its window
// is decoded again from the true place, and once most chunks of a block fail
// so, the rest of the stream is decoded in one thread, which bounds the worst
// case near the time of one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/fastdecode.h"
#include "common/workcrew.h"
#include "files/blockwriter.h"

namespace huff {

// Decodes the codes that begin in [*bit, stopBit) into text in the calling
// thread; data holds fastDecodeReach(stopBit) bytes.  False when a write failed.
bool decodeInOneThread(const FastDecoder* decoder, const std::uint8_t* data, std::uint64_t* bit,
                       std::uint64_t stopBit, BlockWriter* text);

class SplitDecoder {
 public:
  // Ranges of up to chunkBytes * maxChunks bytes of stream; windowBits is how
  // far into a chunk its decoding may fall into step.
  SplitDecoder(WorkCrew* crew, const FastDecoder* decoder, std::size_t chunkBytes, std::size_t windowBits,
               std::size_t maxChunks);
  // As decodeInOneThread.
  bool decode(const std::uint8_t* data, std::uint64_t* bit, std::uint64_t stopBit, BlockWriter* text);
  bool inOneThread() const { return inOneThread_; }

 private:
  struct Chunk {
    std::uint64_t startBit = 0;
    std::uint64_t stopBit = 0;    // the chunk holds the codes that begin before it
    std::uint64_t windowEnd = 0;  // code starts are noted up to here
    std::size_t marked = 0;       // code starts noted, one text byte each
    std::size_t produced = 0;
    std::uint64_t endBit = 0;     // where the chunk's own decoding ended
    std::uint8_t* text = nullptr;
    std::uint32_t* starts = nullptr;
    // What the chunk gives the true text: the bytes caught up on the way
    // into step, then text[from, to).
    std::size_t caught = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t outAt = 0;        // where that lands in the writer's room
  };
  void decodeChunk(Chunk* chunk, const std::uint8_t* data) const;
  bool takeChunk(Chunk* chunk, const std::uint8_t* data, std::uint64_t* bit) const;
  bool putChunks(std::size_t count, BlockWriter* text);

  WorkCrew* crew_;
  const FastDecoder* decoder_;
  std::size_t chunkBytes_;
  std::size_t windowBits_;
  std::vector<Chunk> chunks_;
  std::unique_ptr<std::uint8_t[]> texts_;     // 8 * chunkBytes + room per chunk
  std::unique_ptr<std::uint32_t[]> starts_;   // windowBits per chunk
  std::unique_ptr<std::uint8_t[]> caught_;    // windowBits per chunk
  bool inOneThread_ = false;
};

}  // namespace huff
