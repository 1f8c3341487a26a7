// Packing and expanding a version-2 file, of frames (see format.h); hzExpand
// hands such files here.
#pragma once

#include <cstdint>

#include "codec/engine.h"
#include "codec/workcrew.h"
#include "files/bytefile.h"
#include "hz/format.h"
#include "hz/scan.h"

namespace huff {

// A version-2 file of the frames that scan planned (hzScanText with
// planFrames), coded side by side on the crew and written behind in pieces
// as they are coded; the bytes are the same for every count.  The frames kept in scan are given up once they
// are coded (scan->frames is left empty), so that their memory is free for
// planning the rest.  text stands where the scan began, and is a file that
// can be read at offsets (a regular file, or a copy of a pipe): the frames'
// threads read it there.  A text whose length or CRC-32 is no longer the
// scan's is refused (Changed).  packedBytes as for hzCompress.
Failure hzCompressFrames(FileHandle text, HzTextScan* scan, FileHandle out, WorkCrew& crew,
                          const CodecProgress* progress, std::uint64_t* packedBytes);

// threads: as many as a crew takes (0: all).
HzResult hzExpandFrames(FileHandle packed, const HzHeader& header, FileHandle text, unsigned threads,
                        const CodecProgress* progress);

}  // namespace huff
