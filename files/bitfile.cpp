// Bit files (see bitfile.h).
//
// Reading keeps the last two bytes loaded in view: until the file's end has
// been seen, either may be the last data byte or the trailer.  So a refill
// happens when only two unread bytes are left; they move to the front, and
// the buffer fills behind them.
#include "files/bitfile.h"

#include <cerrno>
#include <cstdint>

#include "files/packedstream.h"

namespace huff {

constexpr int REFILL_BYTES = BITFILE_BUFFER - 2;

int bitFileOpen(BitFile* file, const char* name, int mode) {
  if (mode != FILE_READ && mode != FILE_WRITE) return 0;
  FileHandle stream = fileOpen(name, mode);
  if (fileIsOpen(stream) == 0) return 0;
  return bitFileOpenStream(file, stream, mode);
}

int bitFileOpenStream(BitFile* file, FileHandle stream, int mode) {
  return bitFileBegin(file, stream, mode).failed() ? 0 : 1;
}

Failure bitFileBegin(BitFile* file, FileHandle stream, int mode) {
  if (mode != FILE_READ && mode != FILE_WRITE) {
    fileClose(stream);
    return Failure{Failed::PackedOpen, EINVAL};
  }
  file->stream = stream;
  file->writing = mode == FILE_WRITE ? 1 : 0;
  file->buffer[0] = 0;
  file->bytePos = 0;
  file->bitPos = 0;
  file->bufLen = BITFILE_BUFFER;
  file->state = BITFILE_MORE;
  if (file->writing == 1) return {};

  file->bufLen = fileRead(stream, file->buffer, BITFILE_BUFFER);
  if (file->bufLen < 2) {
    const Failure failure =
        std::ferror(stream) != 0 ? Failure{Failed::PackedOpen, errno} : Failure{Failed::PackedShort};
    fileClose(stream);
    file->stream = nullptr;
    return failure;
  }
  if (file->bufLen < BITFILE_BUFFER) file->state = BITFILE_LAST;
  return {};
}

static void refill(BitFile* file) {
  file->buffer[0] = file->buffer[file->bufLen - 2];
  file->buffer[1] = file->buffer[file->bufLen - 1];
  const int got = fileRead(file->stream, file->buffer + 2, REFILL_BYTES);
  if (got < REFILL_BYTES) file->state = BITFILE_LAST;
  file->bufLen = got + 2;
  file->bytePos = 0;
  file->bitPos = 0;
}

// Checked only after a bit has been read or the buffer refilled, so the first
// bit of a stream is read whatever its trailer says, as the lenient reading
// has it; the buffer's bits are counted as a stream of their own.
static void markEndAfterLastValidBit(BitFile* file) {
  if (file->state != BITFILE_LAST) return;
  const std::uint64_t endBit =
      packedValidBits(static_cast<std::uint64_t>(file->bufLen), file->buffer[file->bufLen - 1], false);
  if (8 * static_cast<std::uint64_t>(file->bytePos) + file->bitPos >= endBit) file->state = BITFILE_END;
}

int bitFileReadBit(BitFile* file) {
  if (file->writing != 0 || file->state == BITFILE_END) return -1;
  const int bit = (file->buffer[file->bytePos] >> file->bitPos) & 1;
  file->bitPos = static_cast<std::uint8_t>(file->bitPos + 1);
  if (file->bitPos == 8) {
    file->bitPos = 0;
    file->bytePos += 1;
    if (file->state == BITFILE_MORE && file->bytePos >= file->bufLen - 2) refill(file);
  }
  markEndAfterLastValidBit(file);
  return bit;
}

int bitFileWriteBit(BitFile* file, int bit) {
  if (file->writing != 1 || (bit != 0 && bit != 1)) return -1;
  file->buffer[0] = static_cast<unsigned char>(file->buffer[0] | (bit << file->bitPos));
  file->bitPos = static_cast<std::uint8_t>(file->bitPos + 1);
  if (file->bitPos == 8) {
    file->bitPos = 0;
    if (fileWrite(file->stream, file->buffer, 1) != 1) return -1;
    file->buffer[0] = 0;
  }
  return 1;
}

int bitFileClose(BitFile* file) {
  if (file->stream == nullptr) return 0;
  FileHandle stream = file->stream;
  file->stream = nullptr;
  if (file->writing == 1) {
    if (file->bitPos != 0 && fileWrite(stream, file->buffer, 1) != 1) {
      fileClose(stream);
      return 0;
    }
    const unsigned char trailer = packedTrailer(file->bitPos);
    if (fileWrite(stream, &trailer, 1) != 1) {
      fileClose(stream);
      return 0;
    }
  }
  return fileClose(stream);
}

int bitFileAtEnd(const BitFile* file) { return file->state == BITFILE_END ? 1 : 0; }

int bitFileWriteCode(BitFile* file, const char* code) {
  for (const char* c = code; *c != '\0'; ++c) {
    if (bitFileWriteBit(file, *c == '0' ? 0 : 1) != 1) return 0;
  }
  return 1;
}

}  // namespace huff
