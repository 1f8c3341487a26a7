// The first reading of a text to be packed: the byte counts that fit a tree,
// and the length and CRC-32 that go into the header, in one pass.  The same
// pass can copy the text, so that standard input can be kept in a file and
// read a second time.
#pragma once

#include <cstdint>

#include "files/bytefile.h"
#include "huffman/build.h"
#include "hz/format.h"
#include "hz/plan.h"

namespace huff {

struct HzTextScan {
  FrequencyTable counts{};
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  HzFramePlan frames;  // when asked for
};

// Reads text from where it stands to its end.  copy, unless null, receives
// every byte (its flush and close are the caller's).  planFrames: the frames
// of a version-2 file are chosen in the same pass.
HzResult hzScanText(FileHandle text, FileHandle copy, HzTextScan* scan, bool planFrames = false);

}  // namespace huff
