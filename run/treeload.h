// Loading a tree file as huff does: over the built-in tree, then checked, with
// the reason when it cannot be used.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "arraytree/arraytree.h"
#include "files/bytefile.h"
#include "run/runfault.h"

namespace huff {

// Sets tree to the built-in tree with the named file loaded over it (an empty
// file replaces nothing) and checks the result.  A fault "Read tree FAILED"
// with the reason when the file does not open, does not load or fails the
// check (its cause TreeRead with the errno, or TreeRefused); tree is then
// unspecified.  The file is read once, so a pipe or a FIFO serves as well.
std::optional<RunFault> loadRunTree(arrayTree* tree, const char* name);
// The same from a stream already open (null: errno says why it did not open),
// which is read to its end and closed.
std::optional<RunFault> loadRunTreeStream(arrayTree* tree, FileHandle file);
// The same from the bytes of a tree file in memory: a fault "bad tree image",
// whose reasons speak of the image, and whose cause is TreeRefused.
std::optional<RunFault> loadRunTreeImage(arrayTree* tree, std::span<const unsigned char> image);

}  // namespace huff
