// Packing a text that cannot be read twice (a pipe, a terminal, a socket)
// as it flows: a member for each window of its text, each with its own
// length, CRC-32 and trees, written as soon as it is coded, so that the
// output follows the input within a window and nothing is kept but the
// windows being coded (no temporary file).  The members expand, as any
// members do, to the whole text.
//
// A window is planned and packed as a text of its own would be (hz/scan.h,
// hz/treechoice.h, hz/pack.h), from the very memory it was read into.  The
// windows that have come in when the crew is free are packed side by side,
// one a thread, and written in order: as many at once as the crew has
// threads (at most HZ_WINDOWS_AT_ONCE), and a single one when the input
// comes no faster than it is packed, so that no window waits for the next to
// arrive.  A window's bytes depend on its text alone, so the output is the
// same for every number of threads.
//
// Windows are HZ_WINDOW_BYTES of text, which costs a member header and
// perhaps a tree a window, a few hundredths of a percent at most against the
// file packed whole; a tree carried whole in the header (a version-1 member
// with a fitted tree, 2566 bytes) takes windows of HZ_WINDOW_BYTES_FITTED,
// one at a time.  Each window is a seek unit of its own (hz/seektable.h), so
// a seek table costs its entries alone.
#pragma once

#include <cstdint>

#include "arraytree/arraytree.h"
#include "codec/engine.h"
#include "common/failure.h"
#include "common/workcrew.h"
#include "files/bytefile.h"
#include "hz/header.h"
#include "hz/plan.h"
#include "hz/seektable.h"
#include "hz/values.h"

namespace huff {

inline constexpr std::uint64_t HZ_WINDOW_BYTES_FITTED = std::uint64_t{32} << 20;
inline constexpr unsigned HZ_WINDOWS_AT_ONCE = 16;

struct HzWindowOptions {
  HzTreeKind asked = HzTreeKind::Framed;  // as hzChooseTree takes it
  const arrayTree* fileTree = nullptr;    // the tree file's, for Named and File
  HzPlanOptions plan{};
  HzValuesAsk values = hzValuesAsIs();  // each window's values, chosen as a text's are (hz/values.h)
  HzSeekTableRule table = HzSeekTableRule::WherePays;
  const CodecProgress* progress = nullptr;  // told the text read so far
};

struct HzWindowTotals {
  std::uint64_t text = 0;
  std::uint64_t packed = 0;  // the seek table included
};

// Reads text, a descriptor, from where it stands to its end, and writes the
// members of its windows to out as they are packed, each flushed at once.
// Read or Write with the errno; NoCode for a byte that the tree of one
// stream has no code for (what came before is written).
Failure hzPackWindows(int text, FileHandle out, WorkCrew& crew, const HzWindowOptions& options, HzWindowTotals* totals);

}  // namespace huff
