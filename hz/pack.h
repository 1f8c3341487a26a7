// Packing a file of frames (see format.h); hz/expand.h expands them.
#pragma once

#include <cstdint>

#include "codec/engine.h"
#include "common/workcrew.h"
#include "files/bytefile.h"
#include "hz/header.h"
#include "hz/scan.h"

namespace huff {

// A file of the frames that scan planned (hzScanText with planFrames), with
// the scan's plan options for the windows planned again, coded side by side
// on the crew and written behind in pieces as they are coded; the bytes are
// the same for every count.  The frames kept in scan are given up once they
// are coded (scan->frames is left empty), so that their memory is free for
// planning the rest.  text stands where the scan began, and is a file that
// can be read at offsets (a regular file, or a copy of a pipe): the frames'
// threads read it there.  A text whose length or CRC-32 is no longer the
// scan's is refused (Changed).  packedBytes as for hzCompress.
Failure hzCompressFrames(FileHandle text, HzTextScan* scan, FileHandle out, WorkCrew& crew,
                          const CodecProgress* progress, std::uint64_t* packedBytes);

}  // namespace huff
