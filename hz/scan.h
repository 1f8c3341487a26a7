// The first reading of a text to be packed.  One stream with one tree
// (version 1) needs the byte counts that fit the tree, and the length and
// CRC-32 that go into the header before the stream: they are taken in one
// pass.  Frames (version 4) read the text once as they code it, window by
// window, and put the CRC-32 after them: their scan takes the length alone,
// which a text that can be read at offsets (a regular file, or memory) has
// without a read.
//
// A text that cannot be read at offsets (a pipe, a terminal) is copied, as it
// is read, into a file that can, which the packing reads at offsets in its
// place.
#pragma once

#include <cstdint>

#include "common/failure.h"
#include "common/textsource.h"
#include "files/bytefile.h"
#include "huffman/build.h"

namespace huff {

struct HzTextScan {
  FrequencyTable counts{};  // when counted
  std::uint64_t length = 0;
  std::uint32_t crc = 0;  // when counted
};

// How the scan goes: count, the bytes are counted and their CRC-32 taken;
// else the length alone is taken (a stream is still read to its end, and
// copied).
struct HzScanOptions {
  bool count = true;
};

// Reads text from start to its end.  Read with the errno, or Changed for a
// file that ended sooner than it said.
Failure hzScanText(const TextSource& text, std::uint64_t start, HzTextScan* scan, const HzScanOptions& options = {});
// Reads stream from where it stands to its end, and copies every byte to
// the file of copy (a descriptor, written from where it stands, and then
// read at offsets from 0 in the stream's place).  Read, or Write (the copy),
// with the errno.
Failure hzScanStream(FileHandle stream, int copy, HzTextScan* scan, const HzScanOptions& options = {});

}  // namespace huff
