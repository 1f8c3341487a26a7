// Coding one block of text on every thread of a crew, with the bytes of one
// thread.
//
// The text is split into chunks and each chunk's code bits are counted; the
// sums place every chunk at its own bit of the stream, so the chunks are coded
// side by side and only the bytes where two chunks meet are joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/fastencode.h"
#include "common/workcrew.h"
#include "files/blockwriter.h"
#include "common/failure.h"

namespace huff {

// Codes text into packed in the calling thread: PackedWrite with the errno
// when a write failed, NoCode with the byte when a byte without a leaf stopped
// the coding.
Failure encodeInOneThread(const FastEncoder* encoder, FastBitWriter* bits, std::span<const std::uint8_t> text,
                               BlockWriter* packed);

class SplitEncoder {
 public:
  // Texts of up to chunkBytes * maxChunks bytes.
  SplitEncoder(WorkCrew* crew, const FastEncoder* encoder, std::size_t chunkBytes, std::size_t maxChunks);
  // As encodeInOneThread.
  Failure encode(FastBitWriter* bits, std::span<const std::uint8_t> text, BlockWriter* packed);

 private:
  // The text is counted in units of a 32nd of a chunk or so, and chunks are
  // made of units, so that codes that are long make small chunks.
  struct Unit {
    std::span<const std::uint8_t> text;
    std::uint64_t bits = 0;       // the unit's code bits
    bool missing = false;
  };
  struct Chunk {
    std::span<const std::uint8_t> text;
    std::uint64_t startBit = 0;   // from the first byte of the output
    std::size_t produced = 0;     // whole bytes from startBit / 8 on
    std::uint8_t first = 0;       // the byte at startBit / 8, where it is shared with the chunk before
    std::uint8_t tail = 0;        // the bits past the last whole byte
  };
  void codeChunk(Chunk* chunk, std::uint8_t* out) const;

  WorkCrew* crew_;
  const FastEncoder* encoder_;
  std::size_t unitBytes_;
  std::vector<Unit> units_;
  std::vector<Chunk> chunks_;
  std::unique_ptr<std::uint8_t[]> scratch_;  // one piece per chunk
};

}  // namespace huff
