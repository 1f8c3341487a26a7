// Loading a tree file as huff does: over the built-in tree, then checked, with
// the reason when it cannot be used.
#pragma once

#include <optional>
#include <string>

#include "arraytree/arraytree.h"
#include "files/bytefile.h"
#include "run/runfault.h"

namespace huff {

// Sets tree to the built-in tree with the named file loaded over it (an empty
// file replaces nothing) and checks the result.  A fault "Read tree FAILED"
// with the reason when the file does not open, does not load or fails the
// check; tree is then unspecified.  The file is read once, so a pipe or a
// FIFO serves as well.
std::optional<RunFault> loadRunTree(arrayTree* tree, const char* name);
// The same from a stream already open (null: errno says why it did not open),
// which is read to its end and closed.
std::optional<RunFault> loadRunTreeStream(arrayTree* tree, FileHandle file);

}  // namespace huff
