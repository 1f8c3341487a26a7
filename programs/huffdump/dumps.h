// Diagnostic dumps: a tree file as the source text of a built-in tree, the byte
// counts of any file, and the bits of a packed file.
#pragma once

#include "arraytree/arraytree.h"

namespace huff {

void dumpTreeAsCode(const char* treeName);
void dumpBuiltinTreeAsCode();
// The BEGIN line, the initializer of mytree_data, the END line.
void dumpArrayTreeAsCode(const arrayTree* tree);
[[noreturn]] void dumpFrequencies(const char* name);
void dumpBits(const char* packedName);

}  // namespace huff
