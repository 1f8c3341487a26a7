// Which tree an .hz file is packed with: what the caller asks for (frames, one
// tree fitted to the text, the built-in tree, or a tree file), and where that
// leaves a choice, whichever of the trees makes the smaller file, by the exact
// sizes that the counts of the text give.
#pragma once

#include "arraytree/arraytree.h"
#include "common/failure.h"
#include "hz/header.h"
#include "hz/scan.h"

namespace huff {

struct HzTreeChoice {
  HzTreeKind kind;
  arrayTree tree;  // the tree of kind; nothing for Framed, whose frames name their own
};

// asked is the kind of file asked for: Framed (a model fitted to each frame)
// and Fitted (one tree fitted to the whole text) unless the built-in tree
// does better, Builtin, or a tree file's tree, Named by its identifier or
// carried as File.  scan is the first reading of the text (its length alone
// for Framed); fileTree is the tree file's, loaded and checked.  The
// built-in tree wins wherever its file is no larger, and always for an empty
// text; a fitted tree costs its 2566 bytes in the header.  Frames are packed
// as they are planned, so for a text of one window the packing asks
// hzFramesOrBuiltin once that window is planned.  OutOfMemory when the
// fitted tree cannot be built.
Failure hzChooseTree(const HzTextScan& scan, HzTreeKind asked, const arrayTree& fileTree, HzTreeChoice* choice);

// Whether a text of these byte counts packs into a file of frames of
// framedBytes (header and trailer included) smaller than into one stream with
// the built-in tree.
bool hzFramesPay(const FrequencyTable& counts, std::uint64_t framedBytes);

}  // namespace huff
