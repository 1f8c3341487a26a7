// Packing a text into an .hz file and expanding one, on streams the caller
// opened: the header, then the stream as huff's fast engine codes it.
//
// Expansion checks the length and the CRC-32 as the bytes go out and tells
// the caller whether they matched; an output that must not be kept when they
// do not (a file) is the caller's to discard.  No output ever receives more
// bytes than the header announces.
#pragma once

#include <cstdint>

#include "codec/engine.h"
#include "files/bytefile.h"
#include "hz/format.h"
#include "hz/scan.h"

namespace huff {

// text stands at the first of the bytes that scan counted; tree is the one
// named by kind (the built-in tree for Builtin) and has passed arrayTreeCheck.
// A text whose length or CRC-32 is no longer the scan's is refused (Changed).
// On success packedBytes is what was written to out, header included; out is
// left in its buffer, so the caller's close tells whether it reached the file.
HzResult hzCompress(FileHandle text, const HzTextScan& scan, HzTreeKind kind, const arrayTree& tree, FileHandle out,
                    const CodecProgress* progress, std::uint64_t* packedBytes);

// A version-2 file of the frames that scan planned (hzScanText with
// planFrames), coded side by side on hzThreadCount() threads; the bytes are
// the same for every count.  The frames kept in scan are given up once they
// are coded (scan->frames is left empty), so that their memory is free for
// planning the rest.  text stands where the scan began, and is a file that
// can be read at offsets (a regular file, or a copy of a pipe): the frames'
// threads read it there.  A text whose length or CRC-32 is no longer the
// scan's is refused (Changed).  packedBytes as for hzCompress.
HzResult hzCompressFrames(FileHandle text, HzTextScan* scan, FileHandle out, const CodecProgress* progress,
                          std::uint64_t* packedBytes);

// packed stands just past header (hzReadHeader); either version.  text null: the stream is
// expanded and checked, and nothing is written.
HzResult hzExpand(FileHandle packed, const HzHeader& header, FileHandle text, const CodecProgress* progress);

}  // namespace huff
