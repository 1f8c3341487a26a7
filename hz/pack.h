// Packing a text into an .hz file, the second reading of it: the one entry
// of both versions written, one stream with one tree (version 1) or frames
// (version 3), on streams the caller opened.  hz/expand.h expands them.
#pragma once

#include <cstdint>

#include "codec/engine.h"
#include "common/workcrew.h"
#include "files/bytefile.h"
#include "hz/scan.h"
#include "hz/treechoice.h"

namespace huff {

// text stands where the scan began.  choice is the tree of the file
// (hzChooseTree on scan); a tree it names has passed arrayTreeCheck.  Frames
// are those that scan planned (hzScanText with planFrames), with the scan's
// plan options for the windows planned again; they are coded side by side on
// the crew and written behind in pieces as they are coded, with the same
// bytes for every thread count, and given up once coded (scan->frames is
// left empty), so that their memory is free for planning the rest.  Their
// text must be a file that can be read at offsets (a regular file, or a copy
// of a pipe): the frames' threads read it there.  One stream is coded by the
// fast engine on the crew.  A text whose length or CRC-32 is no longer the
// scan's is refused (Changed); NoCode for a byte that the tree of one stream
// has no code for, before anything is written.  On success packedBytes is
// what was written to out, header included; out is left in its buffer, so
// the caller's close tells whether it reached the file.
Failure hzPack(FileHandle text, HzTextScan* scan, const HzTreeChoice& choice, FileHandle out, WorkCrew& crew,
               const CodecProgress* progress, std::uint64_t* packedBytes);

}  // namespace huff
