// The compression job of huffz: one input packed into an .hz file, its
// failures reported and its status left in the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/engine.h"
#include "codec/workcrew.h"
#include "files/failure.h"
#include "hz/scan.h"
#include "programs/huffz/report.h"

namespace huff {

void compressJob(HuffzRun* run, const std::string& name);

// The two passes of packing, as the options and level ask, for the job and
// for -b: the counting pass over text (copied into copy unless null), then
// the tree it leaves and the coding of text, which stands at its start
// again, into out.
// Both passes run on crew.
Failure scanForPacking(const HuffzOptions& options, int level, std::FILE* text, std::FILE* copy, WorkCrew& crew,
                       HzTextScan* scan);
Failure packScanned(const HuffzRun& run, std::FILE* text, HzTextScan* scan, std::FILE* out, WorkCrew& crew,
                    const CodecProgress* progress, std::uint64_t* packedBytes);

}  // namespace huff
