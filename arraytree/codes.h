// Codes over the array tree: a code table for compression, and decoding one
// byte at a time from a source of bit characters.
//
// Codes travel as text of '0' (a step to Left) and '1' (a step to Right); when
// a code is followed, every character other than '0' means right.
#pragma once

#include <array>

#include "arraytree/arraytree.h"

namespace huff {

constexpr int CODE_LEN = 2000;  // a code of at most 1999 characters and its NUL

// Entry b holds the code of byte b; entries of bytes without a leaf are left as they were.
using CodeTable = std::array<std::array<char, CODE_LEN>, 256>;

// The next bit of a coded stream, '0' or '1', from the state at context: a
// decoder's source carries its own stream, so two decodings need no shared
// state between them.
struct BitReader {
  char (*next)(void* context);
  void* context;
};
// A source without a context, for callers whose stream is one of a kind.
using BitSource = char (*)();

// Copies the entry of byte (as unsigned), NUL included, into destination (CODE_LEN bytes).
char* codeTableGet(const CodeTable* table, unsigned char byte, char* destination);

// Writes the code of every leaf below index, prefixed by prefix.  A code that
// would not fit CODE_LEN, or a walk deeper than any sound tree, stops there.
void arrayTreeMakeCodes(const arrayTree* tree, std::int16_t index, CodeTable* table, const char* prefix);

// Follow the source from index to a leaf and return its Node.  A step that
// leads nowhere (an absent child, an index out of range, or more steps than the
// tree has nodes) ends the walk and gives INTERNAL_SYMBOL; so does a start
// index that is not a node, without a call of the source.  The source is called
// once per step and at most TREE_NODES times.
char arrayTreeDecodeFrom(const arrayTree* tree, std::int16_t index, BitReader source);
// The same walk over a source without a context.
char arrayTreeDecode(const arrayTree* tree, std::int16_t index, BitSource source);
char arrayTreeDecodeIter(const arrayTree* tree, std::int16_t index, BitSource source);

}  // namespace huff
