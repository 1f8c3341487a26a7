// The check that a run's names are distinct files, made before anything is
// read or written: a text compressed over itself, or a tree file written as
// the packed file, would lose the data.
#pragma once

#include "common/failure.h"

namespace huff {

// SameFile, its refusal naming the pair (TextIsPacked, TextIsTree,
// PackedIsTree), for two names, the tree's among them when not empty, that
// are the same string or name the same existing file (through links too).
Failure distinctFilesCheck(const char* treeName, const char* packedName, const char* textName);

}  // namespace huff
