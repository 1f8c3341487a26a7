// Expanding a version-2 file (see format.h); hzExpand hands such files here.
#pragma once

#include "codec/engine.h"
#include "files/bytefile.h"
#include "hz/format.h"

namespace huff {

HzResult hzExpandFrames(FileHandle packed, const HzHeader& header, FileHandle text, const CodecProgress* progress);

}  // namespace huff
