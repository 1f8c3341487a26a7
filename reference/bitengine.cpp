// The per-bit engine: every code travels as a string of '0' and '1' through the
// bit files, and expansion makes one call of its bit source per bit.  It is
// slow and plain on purpose: it is the reference that the fast engine is
// tested against.
//
// The bit files belong to the call that opens them, and the source of the
// tree walk carries its own: two runs never share a record.  The code table
// (512,000 bytes) is on the heap, so the engine asks nothing of its caller's
// stack.
#include "reference/bitengine.h"

#include <cerrno>
#include <cstdint>
#include <memory>

#include "arraytree/treecheck.h"

namespace huff {

constexpr std::uint64_t PROGRESS_EVERY_BYTES = 1u << 20;

char nextBitChar(BitFile* inBits) {
  if (bitFileAtEnd(inBits) == 1) return '0';
  return bitFileReadBit(inBits) != 0 ? '1' : '0';
}

static char nextBitOf(void* inBits) { return nextBitChar(static_cast<BitFile*>(inBits)); }

char decodeSymbol(const arrayTree* tree, BitFile* inBits) {
  return arrayTreeDecodeFrom(tree, arrayTreeTop(tree), BitReader{nextBitOf, inBits});
}

int writeSymbolCode(BitFile* outBits, const CodeTable* table, char symbol) {
  char code[CODE_LEN];
  codeTableGet(table, static_cast<unsigned char>(symbol), code);
  return bitFileWriteCode(outBits, code);
}

static Failure failed(Failed failure, int error) { return Failure{failure, error, -1}; }

static void reportProgress(const CodecProgress* progress, std::uint64_t done) {
  if (done % PROGRESS_EVERY_BYTES == 0) codecProgressReport(progress, done);
}

static Failure bitCompress(const arrayTree* tree, const char* textName, const CodecOutput& packed, unsigned,
                           const CodecProgress* progress) {
  const auto table = std::make_unique<CodeTable>();
  arrayTreeMakeCodes(tree, arrayTreeTop(tree), table.get(), "");
  std::array<bool, 256> present{};
  arrayTreeLeafSymbols(tree, &present);

  FileHandle text = fileOpen(textName, FILE_READ);
  if (fileIsOpen(text) == 0) return failed(Failed::TextOpen, errno);
  BitFile outBits;
  FileHandle packedFile = codecOutputOpen(packed);
  if (fileIsOpen(packedFile) == 0 || bitFileOpenStream(&outBits, packedFile, FILE_WRITE) != 1) {
    const int error = errno;
    fileClose(text);
    return failed(Failed::PackedOpen, error);
  }

  Failure outcome;
  unsigned char byte = 0;
  std::uint64_t done = 0;
  while (fileRead(text, &byte, 1) == 1) {
    if (!present[byte]) {
      outcome = Failure{Failed::NoCode, 0, byte};
      break;
    }
    if (writeSymbolCode(&outBits, table.get(), static_cast<char>(byte)) != 1) {
      outcome = failed(Failed::PackedWrite, errno);
      break;
    }
    reportProgress(progress, ++done);
  }
  if (outcome.code == Failed::None && std::ferror(text) != 0) outcome = failed(Failed::TextRead, errno);
  fileClose(text);
  const int closed = bitFileClose(&outBits);
  if (outcome.code == Failed::None && closed != 1) outcome = failed(Failed::PackedWrite, errno);
  return outcome;
}

static Failure bitExpand(const arrayTree* tree, const char* packedName, const CodecOutput& textOutput, unsigned,
                         const CodecProgress* progress) {
  FileHandle packed = fileOpen(packedName, FILE_READ);
  if (fileIsOpen(packed) == 0) return failed(Failed::PackedOpen, errno);
  BitFile inBits;
  if (const Failure begun = bitFileBegin(&inBits, packed, FILE_READ); begun.failed()) {
    // A bit file needs two bytes; the single byte EMPTY_STREAM_BYTE is the
    // packed file of the empty text.
    if (begun.code != Failed::PackedShort || inBits.bufLen != 1 || inBits.buffer[0] != EMPTY_STREAM_BYTE) {
      return begun;
    }
    FileHandle text = codecOutputOpen(textOutput);
    if (fileIsOpen(text) == 0) return failed(Failed::TextOpen, errno);
    if (fileClose(text) != 1) return failed(Failed::TextWrite, errno);
    return Failure{};
  }
  FileHandle text = codecOutputOpen(textOutput);
  if (fileIsOpen(text) == 0) {
    const int error = errno;
    bitFileClose(&inBits);
    return failed(Failed::TextOpen, error);
  }

  Failure outcome;
  char buffer[TEXT_BUFFER];
  int count = 0;
  while (bitFileAtEnd(&inBits) == 0) {
    buffer[count++] = decodeSymbol(tree, &inBits);
    if (count == TEXT_BUFFER) {
      if (fileWrite(text, buffer, count) != count) {
        outcome = failed(Failed::TextWrite, errno);
        count = 0;
        break;
      }
      count = 0;
      codecProgressReport(progress, static_cast<std::uint64_t>(std::ftell(inBits.stream)));
    }
  }
  if (outcome.code == Failed::None && std::ferror(inBits.stream) != 0) {
    outcome = failed(Failed::PackedRead, errno);
  }
  if (outcome.code == Failed::None && count > 0 && fileWrite(text, buffer, count) != count) {
    outcome = failed(Failed::TextWrite, errno);
  }
  const int closed = fileClose(text);
  if (outcome.code == Failed::None && closed != 1) outcome = failed(Failed::TextWrite, errno);
  bitFileClose(&inBits);
  return outcome;
}

const CodecEngine bitEngine{bitCompress, bitExpand};

}  // namespace huff
