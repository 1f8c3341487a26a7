// The first reading of a text to be packed: the byte counts that fit a tree,
// and the length and CRC-32 that go into the header, in one pass.
//
// The text is read at offsets (a regular file, or memory), where it is; one
// that cannot be read twice (a pipe, a terminal) is packed a window at a
// time instead (hz/windows.h), each window from memory.
//
// With frames, the pass plans every window, for the size of the framed file;
// the plans are kept for the coding while they take at most
// hzKeptPlanBytes(), and the windows after that are planned again as they
// are coded, so that the memory stays bounded whatever the text.  A frame
// takes some 90 bytes of plan (English text), so a MiB of plans is about a
// gigabyte of text.
#pragma once

#include <cstdint>

#include "common/textsource.h"
#include "files/bytefile.h"
#include "huffman/build.h"
#include "hz/header.h"
#include "hz/plan.h"
#include "hz/values.h"

namespace huff {

// A share of what a run's memory is bounded by: 8 MB on one thread, 64 MB
// on more.
inline constexpr std::size_t HZ_KEPT_PLAN_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t HZ_KEPT_PLAN_BYTES_THREADED = std::size_t{8} << 20;
std::size_t hzKeptPlanBytes(unsigned threads);
// Asks hzScanText for hzKeptPlanBytes of its crew's threads.
inline constexpr std::size_t HZ_KEPT_PLAN_FOR_THREADS = static_cast<std::size_t>(-1);

struct HzTextScan {
  FrequencyTable counts{};  // of the text as the frames code it
  std::uint64_t length = 0;
  std::uint32_t crc = 0;       // of the text
  std::uint32_t codedCrc = 0;  // of the text as the frames code it: crc, but for values
  // With frames: the segments of values the text is packed as (none of them
  // transformed, or no segments at all, for a text packed as it is).
  ValueLayout values;
  // When asked for: the frames of the first frames.length bytes of the text,
  // and the size of all the frames, kept or not.
  HzFramePlan frames;
  std::uint64_t frameBytes = 0;
  HzPlanOptions plan{};  // what the frames were planned with, for the windows planned again
  // When asked for: the seek units of the frames, and the bytes of the trees
  // that units make frames carry (hz/seektable.h).
  std::uint64_t units = 0;
  std::uint64_t unitTreeBytes = 0;
};

// How the scan goes: planFrames, the frames of a file of frames are chosen
// in the same pass, on the crew (null: on the caller's thread alone), and
// kept while they take at most keptPlanBytes (HZ_KEPT_PLAN_FOR_THREADS:
// hzKeptPlanBytes of the crew's threads), with the parameters plan; and
// the frames code the values values asks for (hz/values.h); and countUnits,
// the frames' seek units are counted.
struct HzScanOptions {
  bool planFrames = false;
  bool countUnits = false;
  WorkCrew* crew = nullptr;
  std::size_t keptPlanBytes = HZ_KEPT_PLAN_FOR_THREADS;
  HzPlanOptions plan{};
  HzValuesAsk values = hzValuesAsIs();
};

// Whether a scan's frames code values.
inline bool hzScanHasValues(const HzTextScan& scan) { return !valuesLayoutNone(scan.values); }

// Reads text from start to its end, the frames' stretches at their offsets
// by the crew's threads.  Read with the errno, or Changed for a file that
// ended sooner than it said.
Failure hzScanText(const TextSource& text, std::uint64_t start, HzTextScan* scan, const HzScanOptions& options = {});

}  // namespace huff
