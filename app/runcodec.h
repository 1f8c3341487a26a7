// Compression and expansion of one run, with the built-in tree or a tree file.
//
// Before any data file is opened: a named tree file is loaded over the built-in
// tree and checked, and the three names are checked not to name one file
// twice.  Every output is complete or absent (see files/atomicfile.h), and
// every failure ends the run through fatal with status 10.
#pragma once

#include <string>

#include "arraytree/codes.h"
#include "codec/engine.h"
#include "files/atomicfile.h"
#include "files/bitfile.h"

constexpr int TEXT_BUFFER = 10000;

// The bit files of the per-bit engine: nextBitChar and writeSymbolCode take no
// file argument, so they use these.
extern BitFile inBits;
extern BitFile outBits;

// direction 1 compresses, any other value expands; returns 1 (failures end the
// process).  runCodec moves the data with the fast engine; runCodecWith takes
// the engine to use, so that the per-bit reference can run the same way.
int runCodec(const char* treeName, const char* packedName, const char* textName, int direction);
// generatedTree, when not null and not empty, holds the tree that generate
// mode has just written under a temporary: the run loads it from there and
// commits it together with the packed file, so that the two are replaced
// together or not at all.
int runCodecWith(const CodecEngine* engine, const char* treeName, const char* packedName,
                 const char* textName, int direction, AtomicOutput* generatedTree = nullptr);

// Refuses (fatal, status 10) two names, the tree's among them when not empty,
// that are the same string or name the same existing file.
void checkDistinctFiles(const char* treeName, const char* packedName, const char* textName);


char nextBitChar();  // from inBits; '0' once its last valid bit has been read
char decodeSymbol(const arrayTree* tree);
int writeSymbolCode(const CodeTable* table, char symbol);  // to outBits
