// The trees an .hz file can be made with, and what a tree costs on a text:
// the code length of every byte and the size of the stream that follows.
#pragma once

#include <cstdint>

#include "arraytree/arraytree.h"
#include "huffman/build.h"
#include "huffman/codelengths.h"

namespace huff {

// For a tree that has passed arrayTreeCheck.
CodeLengths hzCodeLengths(const arrayTree& tree);
// The bytes of the packed stream of a text with these counts: the code bits in
// whole bytes, then the trailer.  Bytes without a code are not counted.
std::uint64_t hzStreamBytes(const FrequencyTable& counts, const CodeLengths& lengths);
std::uint64_t hzCodeBits(const FrequencyTable& counts, const CodeLengths& lengths);

}  // namespace huff
