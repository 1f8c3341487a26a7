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

enum class HzTreeRequest {
  Frames,     // version 2, a tree fitted to each frame, unless the built-in tree does better
  OneFitted,  // version 1, one tree fitted to the whole text, unless the built-in tree does better
  Builtin,    // the built-in tree
  File,       // a tree file's tree, named by its identifier
};

// Frames are planned in the first reading of the text (hzScanText).
inline bool hzPlansFrames(HzTreeRequest request) { return request == HzTreeRequest::Frames; }

struct HzTreeChoice {
  HzTreeKind kind;
  arrayTree tree;  // the tree of kind; nothing for Framed, whose frames name their own
};

// scan is the first reading of the text, with frames planned when the request
// is Frames; fileTree is the tree of a File request, loaded and checked.  The
// built-in tree wins wherever its file is no larger, and always for an empty
// text; a fitted tree costs its 2566 bytes in the header.  OutOfMemory when
// the fitted tree cannot be built.
Failure hzChooseTree(const HzTextScan& scan, HzTreeRequest request, const arrayTree& fileTree, HzTreeChoice* choice);

}  // namespace huff
