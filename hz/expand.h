// Expanding an .hz file of either version, on streams the caller opened.
//
// Expansion checks the length and the CRC-32 as the bytes go out and tells
// the caller whether they matched; an output that must not be kept when they
// do not (a file) is the caller's to discard.  No output ever receives more
// bytes than the header announces.
#pragma once

#include "codec/engine.h"
#include "files/bytefile.h"
#include "hz/format.h"

namespace huff {

// packed stands just past header (hzReadHeader); either version.  text null:
// the stream is expanded and checked, and nothing is written.
// threads: the most it may use (0: all, codec/workcrew.h).
HzResult hzExpand(FileHandle packed, const HzHeader& header, FileHandle text, unsigned threads,
                  const CodecProgress* progress);

}  // namespace huff
