// The fast engine: table-driven coding (arraytree/fastcode.h) over large
// blocks of the files.  Its packed files and texts are byte for byte those of
// the per-bit engine.
//
// Memory stays a few hundred kilobytes whatever the size of the files: one
// input block, one output block and the code tables.
//
// Expansion cannot tell the trailer byte from data until the file ends, so the
// last two bytes read are always held back, and codes are decoded only where
// all FAST_CODE_MAX_BITS bits they might need are already known to be data.
// The rest waits for the next block.  Once the file has ended, the number of
// valid bits follows from the trailer exactly as the bit-file reader finds its
// end, every bit past it is cleared so that a code cut short goes on along Left
// links, and the decoding runs to the last valid bit.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "codec/fastcode.h"
#include "files/blockreader.h"
#include "files/blockwriter.h"
#include "codec/engine.h"
#include "files/bytefile.h"

namespace huff {

constexpr std::size_t TEXT_BLOCK = FAST_TEXT_BLOCK;
constexpr std::size_t PACKED_BLOCK = FAST_PACKED_BLOCK;
// Room past the bytes of a packed block: the decoder's reach beyond the last
// data byte, with the cleared bits that complete a code cut short.
constexpr std::size_t PACKED_SLACK = 64;
constexpr std::size_t HELD_BACK = 2;  // the last data byte and the trailer, until the file ends

static CodecOutcome failed(CodecFailure failure, int error) { return CodecOutcome{failure, error, -1}; }

static void reportProgress(const CodecProgress* progress, std::uint64_t done) {
  if (progress != nullptr) progress->report(progress->context, done);
}

// The number of valid bits of a packed file as the bit-file reader finds it:
// data bytes before the last are whole; the trailer t gives the bits of the
// last data byte, t above 8 counts as 8 and t = 0 as none.  The reader always
// takes one bit, so a file of one data byte and trailer 0 still has one.
static std::uint64_t validBits(std::size_t heldBytes, std::uint8_t trailer, bool wholeFileHeld) {
  const std::uint64_t lastBits = trailer > 8 ? 8 : trailer;
  const std::uint64_t bits = 8 * std::uint64_t{heldBytes - HELD_BACK} + lastBits;
  return bits == 0 && wholeFileHeld ? 1 : bits;
}

static void clearFromBit(std::vector<std::uint8_t>* bytes, std::uint64_t bit) {
  std::size_t at = static_cast<std::size_t>(bit / 8);
  if (bit % 8 != 0) (*bytes)[at++] &= static_cast<std::uint8_t>((1u << (bit % 8)) - 1);
  std::memset(bytes->data() + at, 0, bytes->size() - at);
}

CodecOutcome fastCompressStreams(const arrayTree* tree, FileHandle text, FileHandle packedFile,
                                 const CodecProgress* progress) {
  const auto encoder = std::make_unique<FastEncoder>();
  fastEncoderInit(encoder.get(), tree);
  auto packed = std::make_unique<BlockWriter>(packedFile, PACKED_BLOCK);

  CodecOutcome outcome;
  auto reader = std::make_unique<BlockReader>(text, TEXT_BLOCK);
  FastBitWriter bits;
  std::uint64_t done = 0;
  while (outcome.failure == CodecFailure::None) {
    const std::span<const std::uint8_t> block = reader->next();
    if (reader->failed()) {
      outcome = failed(CodecFailure::TextRead, errno);
      break;
    }
    std::span<const std::uint8_t> rest = block;
    while (!rest.empty()) {
      if (!packed->flushWhenBelow(FAST_ENCODE_MIN_ROOM)) {
        outcome = failed(CodecFailure::PackedWrite, errno);
        break;
      }
      const FastEncodeResult coded = fastEncode(encoder.get(), &bits, rest, packed->room());
      packed->taken(coded.produced);
      rest = rest.subspan(coded.consumed);
      if (coded.missing >= 0) {
        outcome = CodecOutcome{CodecFailure::NoCode, 0, coded.missing};
        break;
      }
    }
    done += block.size();
    reportProgress(progress, done);
    if (block.size() < TEXT_BLOCK) break;
  }
  reader.reset();

  if (outcome.failure != CodecFailure::PackedWrite) {
    if (!packed->flushWhenBelow(2)) {
      if (outcome.failure == CodecFailure::None) outcome = failed(CodecFailure::PackedWrite, errno);
    } else {
      packed->taken(fastEncodeFinish(&bits, packed->room().data()));
    }
  }
  if (!packed->finish() && outcome.failure == CodecFailure::None) outcome = failed(CodecFailure::PackedWrite, errno);
  return outcome;
}

static CodecOutcome fastCompress(const arrayTree* tree, const char* textName, const char* packedName,
                                 const CodecProgress* progress) {
  FileHandle text = fileOpen(textName, FILE_READ);
  if (fileIsOpen(text) == 0) return failed(CodecFailure::TextOpen, errno);
  FileHandle packedFile = fileOpen(packedName, FILE_WRITE);
  if (fileIsOpen(packedFile) == 0) {
    const int error = errno;
    fileClose(text);
    return failed(CodecFailure::PackedOpen, error);
  }
  CodecOutcome outcome = fastCompressStreams(tree, text, packedFile, progress);
  fileClose(text);
  if (fileClose(packedFile) != 1 && outcome.failure == CodecFailure::None) {
    outcome = failed(CodecFailure::PackedWrite, errno);
  }
  return outcome;
}

// Decodes the codes that begin before stopBit into the text's block writer.
static bool decodeInto(const FastDecoder* decoder, const std::vector<std::uint8_t>& bytes, std::uint64_t* bit,
                       std::uint64_t stopBit, BlockWriter* text) {
  while (*bit < stopBit) {
    if (!text->flushWhenBelow(FAST_DECODE_MIN_ROOM)) return false;
    const FastDecodeResult decoded = fastDecode(decoder, bytes.data(), *bit, stopBit, text->room());
    *bit = decoded.endBit;
    text->taken(decoded.produced);
  }
  return true;
}

// What the first block of a packed stream says.  A stream holds at least one
// data byte and its trailer, or is the empty stream: the packed file of a text
// without bytes, its trailer alone, the single byte EMPTY_STREAM_BYTE.  Anything
// shorter fails as PackedOpen, with errno 0 unless the read itself failed.
enum class FirstBlock { Data, EmptyStream, Failed };

static FirstBlock readFirstBlock(BlockReader* reader, std::vector<std::uint8_t>* bytes, std::size_t* held,
                                 CodecOutcome* outcome) {
  const std::span<const std::uint8_t> first = reader->next();
  if (!first.empty()) std::memcpy(bytes->data(), first.data(), first.size());
  *held = first.size();
  if (*held >= HELD_BACK) return FirstBlock::Data;
  const int error = reader->failed() ? errno : 0;
  if (error == 0 && *held == 1 && (*bytes)[0] == EMPTY_STREAM_BYTE) return FirstBlock::EmptyStream;
  *outcome = failed(CodecFailure::PackedOpen, error);
  return FirstBlock::Failed;
}

static CodecOutcome writeEmptyText(const char* textName) {
  FileHandle text = fileOpen(textName, FILE_WRITE);
  if (fileIsOpen(text) == 0) return failed(CodecFailure::TextOpen, errno);
  if (fileClose(text) != 1) return failed(CodecFailure::TextWrite, errno);
  return CodecOutcome{};
}

// Room for what is left of one block beside the whole next one.
static std::vector<std::uint8_t> packedWindow() { return std::vector<std::uint8_t>(2 * PACKED_BLOCK + PACKED_SLACK); }

// The decoding loop, once the first block (held bytes of it in bytes) is in.
static CodecOutcome expandFrom(const arrayTree* tree, BlockReader* reader, std::vector<std::uint8_t>& bytes,
                               std::size_t held, FileHandle textFile, const CodecProgress* progress) {
  auto text = std::make_unique<BlockWriter>(textFile, TEXT_BLOCK);
  const auto decoder = std::make_unique<FastDecoder>();
  fastDecoderInit(decoder.get(), tree);

  CodecOutcome outcome;
  bool ended = held < PACKED_BLOCK;
  std::uint64_t bit = 0;
  std::uint64_t dropped = 0;  // bytes already decoded and moved out of the buffer
  for (;;) {
    if (reader->failed()) {
      outcome = failed(CodecFailure::PackedRead, errno);
      break;
    }
    reportProgress(progress, dropped + held);
    if (ended) {
      const std::uint64_t stopBit = validBits(held, bytes[held - 1], dropped == 0);
      clearFromBit(&bytes, stopBit);
      if (!decodeInto(decoder.get(), bytes, &bit, stopBit, text.get())) outcome = failed(CodecFailure::TextWrite, errno);
      break;
    }
    const std::uint64_t knownBits = 8 * std::uint64_t{held - HELD_BACK};
    const std::uint64_t stopBit = knownBits > FAST_CODE_MAX_BITS ? knownBits - FAST_CODE_MAX_BITS : 0;
    if (!decodeInto(decoder.get(), bytes, &bit, stopBit, text.get())) {
      outcome = failed(CodecFailure::TextWrite, errno);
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
    ended = block.size() < PACKED_BLOCK;
  }
  if (!text->finish() && outcome.failure == CodecFailure::None) outcome = failed(CodecFailure::TextWrite, errno);
  return outcome;
}

CodecOutcome fastExpandStreams(const arrayTree* tree, FileHandle packed, FileHandle text,
                               const CodecProgress* progress) {
  BlockReader reader(packed, PACKED_BLOCK);
  std::vector<std::uint8_t> bytes = packedWindow();
  std::size_t held = 0;
  CodecOutcome outcome;
  switch (readFirstBlock(&reader, &bytes, &held, &outcome)) {
    case FirstBlock::Data:
      return expandFrom(tree, &reader, bytes, held, text, progress);
    case FirstBlock::EmptyStream:
      return CodecOutcome{};
    case FirstBlock::Failed:
      break;
  }
  return outcome;
}

// The text file is created only once the packed file is known to hold a
// stream, so that a packed file that does not open leaves the text untouched.
static CodecOutcome fastExpand(const arrayTree* tree, const char* packedName, const char* textName,
                               const CodecProgress* progress) {
  errno = 0;
  FileHandle packed = fileOpen(packedName, FILE_READ);
  if (fileIsOpen(packed) == 0) return failed(CodecFailure::PackedOpen, errno);
  auto reader = std::make_unique<BlockReader>(packed, PACKED_BLOCK);
  std::vector<std::uint8_t> bytes = packedWindow();
  std::size_t held = 0;
  CodecOutcome outcome;
  const FirstBlock first = readFirstBlock(reader.get(), &bytes, &held, &outcome);
  if (first != FirstBlock::Data) {
    reader.reset();
    fileClose(packed);
    return first == FirstBlock::EmptyStream ? writeEmptyText(textName) : outcome;
  }
  FileHandle textFile = fileOpen(textName, FILE_WRITE);
  if (fileIsOpen(textFile) == 0) {
    const int error = errno;
    reader.reset();
    fileClose(packed);
    return failed(CodecFailure::TextOpen, error);
  }
  outcome = expandFrom(tree, reader.get(), bytes, held, textFile, progress);
  reader.reset();
  const int closed = fileClose(textFile);
  if (outcome.failure == CodecFailure::None && closed != 1) outcome = failed(CodecFailure::TextWrite, errno);
  fileClose(packed);
  return outcome;
}

const CodecEngine fastEngine{fastCompress, fastExpand};

}  // namespace huff
