// The first reading of a text to be packed.  One stream with one tree
// (version 1) needs the byte counts that fit the tree, and the length and
// CRC-32 that go into the header before the stream: they are taken in one
// pass.  Frames (version 4) read the text once as they code it, window by
// window, and put the CRC-32 after them: their scan takes the length, which
// a text that can be read at offsets (a regular file, or memory) has without
// a read, and the values the frames code (hz/values.h), chosen from the
// text's first bytes.
//
// The text is read at offsets (a regular file, or memory), where it is; one
// that cannot be read twice (a pipe, a terminal) is packed a window at a
// time instead (hz/windows.h), each window from memory.
#pragma once

#include <cstdint>

#include "common/failure.h"
#include "common/textsource.h"
#include "common/workcrew.h"
#include "huffman/build.h"
#include "hz/values.h"

namespace huff {

struct HzTextScan {
  FrequencyTable counts{};  // when counted
  std::uint64_t length = 0;
  std::uint32_t crc = 0;  // when counted
  // Not counted: the segments of values the frames code (none of them
  // transformed, or no segments at all, for a text packed as it is).
  ValueLayout values;
};

// How the scan goes: count, the bytes are counted and their CRC-32 taken;
// else the length alone is taken, and the values that values asks for are
// chosen (their trial on crew; null: on the caller's thread alone).
struct HzScanOptions {
  bool count = true;
  WorkCrew* crew = nullptr;
  HzValuesAsk values = hzValuesAsIs();
};

// Whether a scan's frames code values.
inline bool hzScanHasValues(const HzTextScan& scan) { return !valuesLayoutNone(scan.values); }

// Reads text from start to its end.  Read with the errno, or Changed for a
// file that ended sooner than it said.
Failure hzScanText(const TextSource& text, std::uint64_t start, HzTextScan* scan, const HzScanOptions& options = {});

}  // namespace huff
