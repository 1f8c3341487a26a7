// Loading a tree file as huff does: over the built-in tree, then checked.
#pragma once

#include <span>

#include "arraytree/arraytree.h"
#include "files/bytefile.h"
#include "common/failure.h"

namespace huff {

// Sets tree to the built-in tree with the named file loaded over it (an empty
// file replaces nothing) and checks the result: TreeRead with the errno when
// the file does not open or read, TreeRefused with the refusal when it does
// not load or fails the check; tree is then unspecified.  The file is read
// once, so a pipe or a FIFO serves as well.
Failure loadRunTree(arrayTree* tree, const char* name);
// The same from a stream already open (null: errno says why it did not open),
// which is read to its end and closed.
Failure loadRunTreeStream(arrayTree* tree, FileHandle file);
// The same from the bytes of a tree file in memory.
Failure loadRunTreeImage(arrayTree* tree, std::span<const unsigned char> image);

}  // namespace huff
