// What the huffdump views share: the tree named on the command line, a text's
// byte counts, and the codes of a tree with their lengths.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "arraytree/arraytree.h"
#include "huffman/build.h"
#include "huffman/codelengths.h"

namespace huff {

// The built-in tree for a null, empty or "-" name; otherwise the tree file
// loaded over it and checked, as huff uses it.  A file that does not serve
// ends the run with "Read tree FAILED" and status 10, as huff does.
arrayTree viewTree(const char* treeName);
// The byte counts of the file; one that cannot be read ends the run with
// "text open fail NAME" and status 10.
FrequencyTable viewCounts(const char* textName);
std::uint64_t totalOf(const FrequencyTable& counts);
// The order-0 entropy of a text of these counts, total bytes in all (not 0).
double entropyBitsPerByte(const FrequencyTable& counts, std::uint64_t total);

// The code of every byte ('0' left, '1' right), empty for a byte without a leaf.
using CodeStrings = std::array<std::string, 256>;
CodeStrings viewCodes(const arrayTree& tree);

// The byte as a person reads it: 'a', '\n', '\x9c'.
std::string printableByte(int byte);

}  // namespace huff
