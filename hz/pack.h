// Packing a text into an .hz file: the one entry of both versions written,
// one stream with one tree (version 1), or frames (version 4), read at
// offsets and written to a stream or to memory.  hz/expand.h expands them.
#pragma once

#include <cstdint>

#include "codec/engine.h"
#include "common/textsource.h"
#include "common/workcrew.h"
#include "files/blockwriter.h"
#include "hz/plan.h"
#include "hz/scan.h"
#include "hz/seektable.h"
#include "hz/treechoice.h"

namespace huff {

// text is read at offsets from start, where the scan began.  choice is the
// tree of the file (hzChooseTree on scan); a tree it names has passed
// arrayTreeCheck.  One stream is coded by the fast engine on the crew, its
// header's length and CRC-32 those of the scan.  Frames are planned with plan
// and coded a batch of windows at a time, read once: each window's text is
// read by a thread of the crew, counted and fitted, the frames chosen in
// order, and the same threads code them from the text they read, while the
// block writer writes the batch before; the bytes are the same for every
// thread count.  A text of one window takes one stream with the built-in
// tree where that makes a file no larger (hzFramesPay), unless it is values.
// A text whose length is no longer the scan's, or for one stream whose
// CRC-32 is not, is refused (Changed); NoCode for a byte that the tree of one
// stream has no code for, before anything is written.  On success
// packedBytes is what was written to out, header (and seek table) included,
// and plannedBytes (unless null) what the planner priced its frames at
// before coding them, with the header and trailer; a stream is left in its
// buffer, so the caller's close tells whether it reached the file.
//
// Values (scan.values, hz/values.h) are read a block at a time, each block's
// CRC-32 taken of the very bytes its planes are made from, and each plane of
// a block is a frame of its own.
//
// table says whether frames end with a seek table (hz/seektable.h).  Asked
// for (Always), every frame that begins a unit carries its model, stored
// again where it would have taken the one before, as the planner prices it.
// By default (WherePays) units begin only at frames that need nothing before
// them anyway, and the table is written where it pays and has more than one
// unit.  A member of values
// is one unit, and gets a table only where it is asked for.  One stream
// holds no frames and gets none.
Failure hzPack(const TextSource& text, std::uint64_t start, const HzTextScan& scan, const HzTreeChoice& choice,
               const HzPlanOptions& plan, const OutputTarget& out, WorkCrew& crew, const CodecProgress* progress,
               std::uint64_t* packedBytes, std::uint64_t* plannedBytes = nullptr,
               HzSeekTableRule table = HzSeekTableRule::Never);

}  // namespace huff
