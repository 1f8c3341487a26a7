// Packing a text into an .hz file, the second reading of it: the one entry
// of both versions written, one stream with one tree (version 1) or frames
// (version 3), read at offsets and written to a stream or to memory.
// hz/expand.h expands them.
#pragma once

#include <cstdint>

#include "codec/engine.h"
#include "common/textsource.h"
#include "common/workcrew.h"
#include "files/blockwriter.h"
#include "hz/scan.h"
#include "hz/seektable.h"
#include "hz/treechoice.h"

namespace huff {

// text is read at offsets from start, where the scan began.  choice is the tree of the file
// (hzChooseTree on scan); a tree it names has passed arrayTreeCheck.  Frames
// are those that scan planned (hzScanText with planFrames), with the scan's
// plan options for the windows planned again; they are coded side by side on
// the crew and written behind in pieces as they are coded, with the same
// bytes for every thread count, and given up once coded (scan->frames is
// left empty), so that their memory is free for planning the rest; the
// frames' threads read their text at its offsets.  One stream is coded by
// the fast engine on the crew.  A text whose length or CRC-32 is no longer the
// scan's is refused (Changed); NoCode for a byte that the tree of one stream
// has no code for, before anything is written.  On success packedBytes is
// what was written to out, header included; a stream is left in its buffer,
// so the caller's close tells whether it reached the file.
//
// units, unless null, is told the seek units of frames as they are written
// (hz/seektable.h), frames that begin one carry their trees, and the seek
// table follows the frames (packedBytes counts it); it is ignored for one
// stream, which holds no frames.  A member of values (hz/values.h), whose
// text is made back a block at a time from its start, is one unit.
Failure hzPack(const TextSource& text, std::uint64_t start, HzTextScan* scan, const HzTreeChoice& choice,
               const OutputTarget& out, WorkCrew& crew, const CodecProgress* progress, std::uint64_t* packedBytes,
               HzSeekTableMaker* units = nullptr);

}  // namespace huff
