// Checks a loaded array tree before anything is coded with it.
//
// A tree file comes from outside, so its links may point anywhere.  A tree that
// passes can be coded and decoded without any further check: every link below
// topNode is in range, no node is reached twice, every node has no child or
// two, and the root is not a leaf, so every code is 1 to 255 bits long.
#pragma once

#include <array>
#include <string>

#include "arraytree/arraytree.h"

namespace huff {

// Empty when the tree is sound, otherwise a short reason ("topNode 600 is out
// of range", "node 7 is reached twice", ...).
std::string arrayTreeCheck(const arrayTree* tree);

// Sets entry b of present to whether byte b stands at a leaf reachable from
// topNode (every entry is written).  Meant for a tree that has passed
// arrayTreeCheck; any other record gives an answer without harm.
void arrayTreeLeafSymbols(const arrayTree* tree, std::array<bool, 256>* present);

}  // namespace huff
