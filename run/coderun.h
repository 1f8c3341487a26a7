// One direction of the coder on files, complete or nothing: the output is
// written into a temporary and put in place only once the engine has
// succeeded, so a failure leaves any earlier file of that name as it was.
// The file named is what is rewritten: through a symbolic link its target,
// and a file with other hard links keeps them.  Where no temporary can be
// made beside a file that may be written, the file is rewritten in place, and
// a failure then leaves what was written.
#pragma once

#include "arraytree/arraytree.h"
#include "codec/engine.h"
#include "files/atomicfile.h"
#include "common/failure.h"

namespace huff {

// The tree has passed arrayTreeCheck and the names have been checked to be
// distinct.  Compresses textName into packedName, or expands packedName into
// textName, with the given engine: the engine's failure, or PackedOpen when
// the packed file cannot be begun, or PackedWrite (TextWrite) with the errno
// when the output cannot be put in place.  progress may be null.  generatedTree, when not null and begun, is a tree
// file written under a temporary that is committed together with the output,
// so that the two are replaced together or not at all; on a failure it is
// abandoned.  threads: the most the engine may use (0: all, as the CPU
// affinity allows).
Failure runEngine(const CodecEngine* engine, const arrayTree* tree, const char* packedName, const char* textName,
                  bool compressing, unsigned threads, const CodecProgress* progress,
                  AtomicOutput* generatedTree = nullptr);

}  // namespace huff
