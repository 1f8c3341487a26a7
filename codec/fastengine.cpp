// The fast engine: table-driven coding (fastencode.h, fastdecode.h) over large
// blocks of the files.  Its packed files and texts are byte for byte those of
// the per-bit engine.
//
// With one thread, memory stays a few megabytes whatever the size of the
// files: input blocks, output blocks and the code tables.  With more, each
// block is shared out among a crew (splitencode.h, splitdecode.h) and is as
// many chunks large as there are threads, which bounds the memory by the
// thread count; an input too small to fill two chunks is coded in the calling
// thread, with no crew.
//
// Expansion cannot tell the trailer byte from data until the file ends, so the
// last two bytes read are always held back, and codes are decoded only where
// all FAST_CODE_MAX_BITS bits they might need are already known to be data.
// The rest waits for the next block.  Once the file has ended, the number of
// valid bits follows from the trailer as every reader of the format finds it
// (files/packedstream.h), every bit past it is cleared so that a code cut short goes on along Left
// links, and the decoding runs to the last valid bit.
#include "codec/fastengine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "codec/fasttuning.h"
#include "codec/splitdecode.h"
#include "codec/splitencode.h"
#include "common/workcrew.h"
#include "files/blockreader.h"
#include "files/blockwriter.h"
#include "files/bytefile.h"
#include "files/packedstream.h"

namespace huff {

// The output blocks of one thread are fasttuning.h's.
constexpr std::size_t TEXT_BLOCK = FAST_TEXT_BLOCK;
constexpr std::size_t PACKED_BLOCK = FAST_PACKED_BLOCK;
// The text block when a crew decodes: one write for every few chunks.
constexpr std::size_t SPLIT_TEXT_BLOCK = std::size_t{4} << 20;
// The least block for an input that is smaller still.
constexpr std::size_t SMALLEST_BLOCK = 4096;
// Room past the bytes of a packed block: the decoder's reach beyond the last
// data byte, with the cleared bits that complete a code cut short.
constexpr std::size_t PACKED_SLACK = 64;
constexpr std::size_t HELD_BACK = 2;  // the last data byte and the trailer, until the file ends

namespace {

Failure failed(Failed failure, int error) { return Failure{failure, error, -1}; }

}  // namespace

// The block size for an input: what is left of a regular file when that is
// less, so that a small input takes little memory.
std::size_t fastInputBlock(std::optional<std::uint64_t> left, std::size_t wanted) {
  if (!left || *left >= wanted) return wanted;
  return std::max<std::size_t>(static_cast<std::size_t>(*left) + 1, SMALLEST_BLOCK);
}

namespace {

std::size_t inputBlock(FileHandle file, std::size_t wanted) {
  struct stat status {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return wanted;
  const off_t at = ftello(file);
  if (at < 0 || status.st_size < at) return wanted;
  return fastInputBlock(static_cast<std::uint64_t>(status.st_size - at), wanted);
}

std::size_t chunksOf(std::size_t bytes, std::size_t chunk) { return (bytes + chunk - 1) / chunk; }

}  // namespace

Failure fastCompressBlocks(const arrayTree* tree, BlockReader* reader, std::size_t textBlock,
                           const OutputTarget& packedTo, std::span<const std::uint8_t> before,
                           const CodecProgress* progress, const FastTuning& tuning, WorkCrew* runCrew) {
  const auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), tree);
  const bool split = tuning.threads > 1;
  auto packed = std::make_unique<BlockWriter>(packedTo, split ? std::max(textBlock, PACKED_BLOCK) : PACKED_BLOCK);
  std::unique_ptr<WorkCrew> crew;
  std::unique_ptr<SplitEncoder> splitter;

  Failure outcome;
  if (!putBytes(packed.get(), before)) outcome = failed(Failed::PackedWrite, errno);
  FastBitWriter bits;
  std::uint64_t done = 0;
  while (outcome.code == Failed::None) {
    const std::span<const std::uint8_t> block = reader->next();
    if (reader->failed()) {
      outcome = failed(Failed::TextRead, errno);
      break;
    }
    const std::size_t chunks = split ? chunksOf(block.size(), tuning.textChunk) : 1;
    if (chunks >= 2 && splitter == nullptr) {
      if (runCrew == nullptr) {
        crew = std::make_unique<WorkCrew>(static_cast<unsigned>(std::min<std::size_t>(tuning.threads, chunks)));
      }
      splitter = std::make_unique<SplitEncoder>(runCrew != nullptr ? runCrew : crew.get(), encoder.get(),
                                                tuning.textChunk, chunksOf(textBlock, tuning.textChunk));
    }
    outcome = chunks >= 2 ? splitter->encode(&bits, block, packed.get())
                          : encodeInOneThread(encoder.get(), &bits, block, packed.get());
    done += block.size();
    codecProgressReport(progress, done);
    if (block.size() < textBlock) break;
  }
  splitter.reset();
  crew.reset();

  if (outcome.code != Failed::PackedWrite) {
    if (!packed->flushWhenBelow(2)) {
      if (outcome.code == Failed::None) outcome = failed(Failed::PackedWrite, errno);
    } else {
      packed->taken(fastEncodeFinish(&bits, packed->room().data()));
    }
  }
  if (!packed->finish() && outcome.code == Failed::None) outcome = failed(Failed::PackedWrite, errno);
  return outcome;
}

Failure fastCompressTuned(const arrayTree* tree, FileHandle text, FileHandle packedFile,
                               const CodecProgress* progress, const FastTuning& tuning, const CodecTextSeen* seen) {
  const std::size_t textBlock = inputBlock(text, huff::fastTextBlock(tuning));
  auto reader = std::make_unique<BlockReader>(text, textBlock, seen);
  return fastCompressBlocks(tree, reader.get(), textBlock, packedFile, {}, progress, tuning);
}

Failure fastCompressStreams(const arrayTree* tree, FileHandle text, FileHandle packed, unsigned threads,
                            const CodecProgress* progress, const CodecTextSeen* seen) {
  return fastCompressTuned(tree, text, packed, progress, fastTuningFor(threads), seen);
}

namespace {

// Memory that runs out in the middle of a run (the engine's blocks, tables
// and crews come from the heap) ends it as a failure like any other, so that
// the caller closes its files and abandons its output.
// ranOut, when given, is set to whether it did.
template <class Run>
Failure outOfMemoryAsOutcome(const Run& run, bool* ranOut = nullptr) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    if (ranOut != nullptr) *ranOut = true;
    return failed(Failed::OutOfMemory, ENOMEM);
  }
}

Failure fastCompress(const arrayTree* tree, const char* textName, const CodecOutput& packed, unsigned threads,
                            const CodecProgress* progress) {
  FileHandle text = fileOpen(textName, FILE_READ);
  if (fileIsOpen(text) == 0) return failed(Failed::TextOpen, errno);
  FileHandle packedFile = codecOutputOpen(packed);
  if (fileIsOpen(packedFile) == 0) {
    const int error = errno;
    fileClose(text);
    return failed(Failed::PackedOpen, error);
  }
  Failure outcome =
      outOfMemoryAsOutcome([&] { return fastCompressStreams(tree, text, packedFile, threads, progress); });
  fileClose(text);
  if (fileClose(packedFile) != 1 && outcome.code == Failed::None) {
    outcome = failed(Failed::PackedWrite, errno);
  }
  return outcome;
}

}  // namespace

// What the first block of a packed stream says.  A stream holds at least one
// data byte and its trailer, or is the empty stream: the packed file of a text
// without bytes, its trailer alone, the single byte EMPTY_STREAM_BYTE.  Anything
// shorter fails as PackedShort, and a read that failed as PackedOpen.
enum class FirstBlock { Data, EmptyStream, Failed };

namespace {

FirstBlock readFirstBlock(BlockReader* reader, std::vector<std::uint8_t>* bytes, std::size_t* held,
                                 Failure* outcome) {
  const std::span<const std::uint8_t> first = reader->next();
  if (!first.empty()) std::memcpy(bytes->data(), first.data(), first.size());
  *held = first.size();
  if (*held >= HELD_BACK) return FirstBlock::Data;
  if (reader->failed()) {
    *outcome = failed(Failed::PackedOpen, errno);
    return FirstBlock::Failed;
  }
  if (*held == 1 && (*bytes)[0] == EMPTY_STREAM_BYTE) return FirstBlock::EmptyStream;
  *outcome = Failure{Failed::PackedShort};
  return FirstBlock::Failed;
}

Failure writeEmptyText(const CodecOutput& textOutput) {
  FileHandle text = codecOutputOpen(textOutput);
  if (fileIsOpen(text) == 0) return failed(Failed::TextOpen, errno);
  if (fileClose(text) != 1) return failed(Failed::TextWrite, errno);
  return Failure{};
}

// Room for what is left of one block beside the whole next one.
std::vector<std::uint8_t> packedWindow(std::size_t block) {
  return std::vector<std::uint8_t>(2 * block + PACKED_SLACK);
}

std::size_t packedBlockFor(FileHandle packed, const FastTuning& tuning) {
  return inputBlock(packed, huff::fastPackedBlock(tuning));
}

// Decodes ranges of the held stream, on a crew once a range is large enough to share.
class RangeDecoder {
 public:
  RangeDecoder(const arrayTree* tree, const FastTuning& tuning) : tuning_(tuning) {
    fastDecoderInit(decoder_.get(), tree);
  }
  bool decode(const std::vector<std::uint8_t>& bytes, std::uint64_t* bit, std::uint64_t stopBit, BlockWriter* text) {
    const std::size_t chunks = tuning_.threads > 1 && stopBit > *bit
                                   ? chunksOf(static_cast<std::size_t>((stopBit - *bit) / 8), tuning_.packedChunk)
                                   : 1;
    if (chunks >= 2 && splitter_ == nullptr) {
      crew_ = std::make_unique<WorkCrew>(static_cast<unsigned>(std::min<std::size_t>(tuning_.threads, chunks)));
      splitter_ = std::make_unique<SplitDecoder>(crew_.get(), decoder_.get(),
                                                 tuning_.packedChunk, tuning_.windowBits, tuning_.threads + 1);
    }
    if (chunks >= 2) return splitter_->decode(bytes.data(), bit, stopBit, text);
    return decodeInOneThread(decoder_.get(), bytes.data(), bit, stopBit, text);
  }

 private:
  FastTuning tuning_;
  std::unique_ptr<FastDecoder> decoder_ = std::make_unique<FastDecoder>();
  std::unique_ptr<WorkCrew> crew_;
  std::unique_ptr<SplitDecoder> splitter_;
};

// The decoding loop, once the first block (held bytes of it in bytes) is in.
Failure expandFrom(const arrayTree* tree, BlockReader* reader, std::size_t packedBlock,
                               std::vector<std::uint8_t>& bytes, std::size_t held, FileHandle textFile,
                               const CodecProgress* progress, const FastTuning& tuning) {
  auto text = std::make_unique<BlockWriter>(textFile, tuning.threads > 1 ? SPLIT_TEXT_BLOCK : TEXT_BLOCK);
  RangeDecoder decoder(tree, tuning);

  Failure outcome;
  bool ended = held < packedBlock;
  std::uint64_t bit = 0;
  std::uint64_t dropped = 0;  // bytes already decoded and moved out of the buffer
  for (;;) {
    if (reader->failed()) {
      outcome = failed(Failed::PackedRead, errno);
      break;
    }
    codecProgressReport(progress, dropped + held);
    if (ended) {
      const std::uint64_t stopBit = packedValidBits(held, bytes[held - 1], dropped == 0);
      packedClearFromBit(bytes, stopBit);
      if (!decoder.decode(bytes, &bit, stopBit, text.get())) outcome = failed(Failed::TextWrite, errno);
      break;
    }
    const std::uint64_t knownBits = 8 * std::uint64_t{held - HELD_BACK};
    const std::uint64_t stopBit = knownBits > FAST_CODE_MAX_BITS ? knownBits - FAST_CODE_MAX_BITS : 0;
    if (!decoder.decode(bytes, &bit, stopBit, text.get())) {
      outcome = failed(Failed::TextWrite, errno);
      break;
    }
    const std::size_t spent = static_cast<std::size_t>(bit / 8);
    std::memmove(bytes.data(), bytes.data() + spent, held - spent);
    held -= spent;
    bit -= 8 * std::uint64_t{spent};
    dropped += spent;
    const std::span<const std::uint8_t> block = reader->next();
    if (!block.empty()) std::memcpy(bytes.data() + held, block.data(), block.size());
    held += block.size();
    ended = block.size() < packedBlock;
  }
  if (!text->finish() && outcome.code == Failed::None) outcome = failed(Failed::TextWrite, errno);
  return outcome;
}

}  // namespace

Failure fastExpandTuned(const arrayTree* tree, FileHandle packed, FileHandle text,
                             const CodecProgress* progress, const FastTuning& tuning) {
  const std::size_t packedBlock = packedBlockFor(packed, tuning);
  BlockReader reader(packed, packedBlock);
  std::vector<std::uint8_t> bytes = packedWindow(packedBlock);
  std::size_t held = 0;
  Failure outcome;
  switch (readFirstBlock(&reader, &bytes, &held, &outcome)) {
    case FirstBlock::Data:
      return expandFrom(tree, &reader, packedBlock, bytes, held, text, progress, tuning);
    case FirstBlock::EmptyStream:
      return Failure{};
    case FirstBlock::Failed:
      break;
  }
  return outcome;
}

Failure fastExpandStreams(const arrayTree* tree, FileHandle packed, FileHandle text, unsigned threads,
                          const CodecProgress* progress) {
  return fastExpandTuned(tree, packed, text, progress, fastTuningFor(threads));
}

namespace {

// The text file is created only once the packed file is known to hold a
// stream, so that a packed file that does not open leaves the text untouched.
Failure fastExpandOpened(const arrayTree* tree, FileHandle packed, FileHandle* textFile,
                                const CodecOutput& textOutput, unsigned threads, const CodecProgress* progress);

Failure fastExpand(const arrayTree* tree, const char* packedName, const CodecOutput& textOutput,
                          unsigned threads, const CodecProgress* progress) {
  errno = 0;
  FileHandle packed = fileOpen(packedName, FILE_READ);
  if (fileIsOpen(packed) == 0) return failed(Failed::PackedOpen, errno);
  FileHandle textFile = nullptr;
  bool ranOut = false;
  const Failure outcome = outOfMemoryAsOutcome(
      [&] { return fastExpandOpened(tree, packed, &textFile, textOutput, threads, progress); }, &ranOut);
  if (ranOut) {
    if (textFile != nullptr) fileClose(textFile);
    fileClose(packed);
  }
  return outcome;
}

// Closes both files unless it runs out of memory, when *textFile is the text
// file if it was opened.
Failure fastExpandOpened(const arrayTree* tree, FileHandle packed, FileHandle* textFileOpened,
                                const CodecOutput& textOutput, unsigned threads, const CodecProgress* progress) {
  const FastTuning tuning = fastTuningFor(threads);
  const std::size_t packedBlock = packedBlockFor(packed, tuning);
  auto reader = std::make_unique<BlockReader>(packed, packedBlock);
  std::vector<std::uint8_t> bytes = packedWindow(packedBlock);
  std::size_t held = 0;
  Failure outcome;
  const FirstBlock first = readFirstBlock(reader.get(), &bytes, &held, &outcome);
  if (first != FirstBlock::Data) {
    reader.reset();
    fileClose(packed);
    return first == FirstBlock::EmptyStream ? writeEmptyText(textOutput) : outcome;
  }
  FileHandle textFile = codecOutputOpen(textOutput);
  *textFileOpened = textFile;
  if (fileIsOpen(textFile) == 0) {
    const int error = errno;
    reader.reset();
    fileClose(packed);
    return failed(Failed::TextOpen, error);
  }
  outcome = expandFrom(tree, reader.get(), packedBlock, bytes, held, textFile, progress, tuning);
  reader.reset();
  const int closed = fileClose(textFile);
  if (outcome.code == Failed::None && closed != 1) outcome = failed(Failed::TextWrite, errno);
  fileClose(packed);
  return outcome;
}

}  // namespace

const CodecEngine fastEngine{fastCompress, fastExpand};

}  // namespace huff
