// The check that a run's names are distinct files where it matters, made
// before anything is read or written: a text compressed over itself, or a
// tree file written as the packed file, would lose the data.  Two names of
// one file that are both only read lose nothing, and are let through.
#pragma once

#include "common/failure.h"

namespace huff {

// What a run does with its files.  Compress reads the text and the tree file
// and writes the packed file; Expand reads the packed file and the tree file
// and writes the text; Generate reads the text and writes the tree file and
// the packed file.
enum class FilesUse { Compress, Expand, Generate };

// SameFile, its refusal naming the pair (TextIsPacked, TextIsTree,
// PackedIsTree), for two names, the tree's among them when not empty, that
// are the same string or name the same existing file (through links too),
// where one of the two is written.
Failure distinctFilesCheck(const char* treeName, const char* packedName, const char* textName, FilesUse use);

}  // namespace huff
