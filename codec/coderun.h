// One direction of the coder on files, complete or nothing: the output is
// written under a temporary name and renamed over its own only once the engine
// has succeeded, so a failure leaves any earlier file of that name as it was.
#pragma once

#include <optional>

#include "arraytree/arraytree.h"
#include "codec/engine.h"
#include "codec/runfault.h"
#include "files/atomicfile.h"

namespace huff {

// The tree has passed arrayTreeCheck and the names have been checked to be
// distinct.  Compresses textName into packedName, or expands packedName into
// textName, with the given engine; the fault carries the words huff prints.
// progress may be null.  generatedTree, when not null and not empty, is a tree
// file written under a temporary that is committed together with the output,
// so that the two are replaced together or not at all; on a failure it is
// abandoned.
std::optional<RunFault> runEngine(const CodecEngine* engine, const arrayTree* tree, const char* packedName,
                                  const char* textName, bool compressing, const CodecProgress* progress,
                                  AtomicOutput* generatedTree = nullptr);

}  // namespace huff
