// Bit files: packed files read or written one bit at a time.
//
// The packed format is that of files/packedstream.h.  There is no header, so a
// reader keeps the last two bytes it has loaded in view until it knows whether
// they are the last data byte and the trailer.
#pragma once

#include <cstdint>

#include "files/bytefile.h"
#include "common/failure.h"

namespace huff {

constexpr int BITFILE_BUFFER = 1024;

constexpr std::uint8_t BITFILE_MORE = 0;  // the file holds bytes not yet loaded
constexpr std::uint8_t BITFILE_LAST = 1;  // the rest of the file, trailer included, is in buffer
constexpr std::uint8_t BITFILE_END = 3;   // every valid bit has been read

struct BitFile {
  FileHandle stream;
  std::int32_t writing;                // 1 writing, 0 reading
  unsigned char buffer[BITFILE_BUFFER];
  std::int32_t bytePos;                // reading: index of the byte holding the next bit
  std::uint8_t bitPos;                 // next bit within the current byte, 0 to 7
  std::int32_t bufLen;                 // reading: valid bytes in buffer
  std::uint8_t state;                  // BITFILE_MORE, BITFILE_LAST or BITFILE_END
};

// mode FILE_READ or FILE_WRITE; 1 opened, 0 not (a file of fewer than 2 bytes
// does not open for reading).
int bitFileOpen(BitFile* file, const char* name, int mode);
// bitFileOpen on a stream that is already open: the record takes it over, and
// closes it when the open fails.
int bitFileOpenStream(BitFile* file, FileHandle stream, int mode);
// bitFileOpenStream with the cause of a failure: PackedOpen with EINVAL for
// another mode, PackedOpen with the errno when the first read failed, and
// PackedShort for a file of fewer than 2 bytes, whose bytes are then left in
// buffer (bufLen of them), so that the caller can tell the empty stream.
Failure bitFileBegin(BitFile* file, FileHandle stream, int mode);
int bitFileReadBit(BitFile* file);            // 0 or 1; -1 wrong mode or past the end
int bitFileWriteBit(BitFile* file, int bit);  // 1 taken; -1 wrong mode, bad bit or failed write
int bitFileClose(BitFile* file);              // 1 closed cleanly (trailer written), else 0
int bitFileAtEnd(const BitFile* file);        // 1 once the last valid bit has been read
// Writes '0' as 0 and any other character as 1; 0 at the first bit not taken.
int bitFileWriteCode(BitFile* file, const char* code);

}  // namespace huff
