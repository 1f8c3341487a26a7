// The per-bit engine: every code travels as a string of '0' and '1' through
// the bit files, one bit at a time.  It is kept as the reference that the
// tests, the fuzzers and the benchmarks hold the fast engine to; the programs
// do not use it.
#pragma once

#include "arraytree/arraytree.h"
#include "arraytree/codes.h"
#include "codec/engine.h"
#include "files/bitfile.h"

namespace huff {

extern const CodecEngine bitEngine;

// The per-bit engine's steps, each on the bit file it is given: the next bit
// of inBits ('0' once its last valid bit has been read), one byte decoded from
// inBits, and the code of one byte written to outBits (1 done, 0 not).
char nextBitChar(BitFile* inBits);
char decodeSymbol(const arrayTree* tree, BitFile* inBits);
int writeSymbolCode(BitFile* outBits, const CodeTable* table, char symbol);

}  // namespace huff
