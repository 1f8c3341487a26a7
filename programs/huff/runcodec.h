// Compression and expansion of one run, with the built-in tree or a tree file.
//
// Before any data file is opened: a named tree file is loaded over the built-in
// tree and checked, and the three names are checked not to name one file
// twice.  Every output is complete or absent (see files/atomicfile.h), and
// every failure ends the run through fatal with status 10.
#pragma once

#include <string>

#include "codec/engine.h"
#include "files/atomicfile.h"
#include "run/namecheck.h"

namespace huff {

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
// that are the same string or name the same existing file, where the run
// writes one of them (run/namecheck.h).
void checkDistinctFiles(const char* treeName, const char* packedName, const char* textName, FilesUse use);

}  // namespace huff
