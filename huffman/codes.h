// Codes over linked trees, and the printouts of pairs, frequency tables and
// code tables.  The code convention is that of the array tree: '0' is a step to
// the left subtree, any other character a step to the right.
#pragma once

#include "arraytree/codes.h"
#include "huffman/bintree.h"
#include "huffman/build.h"

namespace huff {

// Fills the entries of the bytes at leaves below tree; a leaf whose code would
// not fit CODE_LEN keeps its entry as it was, and the walk goes no deeper.
void huffmanMakeCodes(BinTree tree, CodeTable* table, const char* prefix);
BinTree huffmanAddCode(unsigned char symbol, const char* code, BinTree tree);
BinTree huffmanTreeFromCodes(const CodeTable* table);
// One byte from the front of the string or from the source.  The walk stops at
// an empty subtree, an empty tree or the end of the string, and gives
// INTERNAL_SYMBOL there.
unsigned char huffmanDecodeString(BinTree tree, const char* string);
unsigned char huffmanDecodeBits(BinTree tree, BitSource source);

void pairPrint(BinTree tree);  // tree must not be empty
void frequencyDump(const FrequencyTable* table, const char* name);
void codeTableDump(const CodeTable* table);
void codeTableDumpAsCode(const CodeTable* table, const char* name);

}  // namespace huff
