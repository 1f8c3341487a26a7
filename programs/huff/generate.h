// Generate mode: a Huffman tree from the byte counts of the text itself, saved
// as the tree file.
#pragma once

#include <cstdio>

#include "files/atomicfile.h"

namespace huff {

// Prints "Saved tree" or "mySaved tree FAILED" on report; a text file that
// cannot be read ends the process with a message and status 2.  A saved tree
// is left pending in savedTree, complete under its temporary name, for the
// compression to use and to commit with the packed file; after a failed save
// savedTree is direct and names nothing.
void generateTree(const char* treeName, const char* textName, AtomicOutput* savedTree, std::FILE* report);

}  // namespace huff
