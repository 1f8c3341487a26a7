// huffz's way into huff::hz, through which it packs, expands and tests every
// file: the run's options as the library takes them, and the library's
// failures in huffz's words.
//
// Files that name their tree: packed with --tree (or -D), they carry the
// tree's identifier in place of its 2566 bytes, so many small files packed
// with one tree, a dictionary, cost a few bytes each, and they expand only
// where that tree is given again.  The identifier is checked before anything
// of a member expands, so a file given another tree is refused whole, not
// expanded to other bytes and then refused by its CRC-32.
#pragma once

#include <string>

#include "huff/huff.h"
#include "programs/common/progress.h"
#include "programs/huffz/report.h"

namespace huff {

// What -1..-9 (level), --one-tree, --builtin, --tree and -T ask of a
// packing; progress, unless null, is shown the text read.
hz::CompressOptions compressOptionsOf(const HuffzRun& run, int level, ProgressLine* progress = nullptr);
// The tree of --tree and -T for an expansion; progress as above.
hz::DecompressOptions decompressOptionsOf(const HuffzRun& run, ProgressLine* progress = nullptr);

// Reports a failure of the library on an input, said of outputName when it
// was the writing that failed and of the input's shown name otherwise.  Out
// of memory ends the run (main.cpp): it is thrown on as std::bad_alloc.
void reportHzError(HuffzRun* run, const Error& error, const std::string& shown, const std::string& outputName);

}  // namespace huff
