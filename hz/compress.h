// Packing a text into a version-1 .hz file, on streams the caller opened: the
// header, then the stream as huff's fast engine codes it.  Version 2's frames
// are packed by hzCompressFrames (framed.h).
#pragma once

#include <cstdint>

#include "codec/engine.h"
#include "common/workcrew.h"
#include "files/bytefile.h"
#include "hz/header.h"
#include "hz/scan.h"

namespace huff {

// text stands at the first of the bytes that scan counted; tree is the one
// named by kind (the built-in tree for Builtin) and has passed arrayTreeCheck.
// A text whose length or CRC-32 is no longer the scan's is refused (Changed).
// On success packedBytes is what was written to out, header included; out is
// left in its buffer, so the caller's close tells whether it reached the file.
// The engine codes on the crew.
Failure hzCompress(FileHandle text, const HzTextScan& scan, HzTreeKind kind, const arrayTree& tree, FileHandle out,
                    WorkCrew& crew, const CodecProgress* progress, std::uint64_t* packedBytes);

}  // namespace huff
