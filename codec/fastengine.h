// The fast engine (fastengine.cpp): the table-driven kernels over large blocks
// of the files, on one thread or a crew, with the very bytes of the per-bit
// engine.  huff runs it on names; huffz runs it on streams of its own, after
// the header it has written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "arraytree/arraytree.h"
#include "codec/engine.h"
#include "codec/fasttuning.h"
#include "files/blockreader.h"
#include "files/blockwriter.h"
#include "files/bytefile.h"

namespace huff {

extern const CodecEngine fastEngine;

// The fast engine on streams that the caller has opened and will close: the
// whole of the input, from where it stands to its end, is coded into the
// output at its current position, so that a caller can put a header before
// the data.  The output is left in its stream's buffer: the caller's close
// (or flush) is what reports whether it reached the file.  threads: as many
// as a crew takes (0: all, workcrew.h).  seen may be null.
Failure fastCompressStreams(const arrayTree* tree, FileHandle text, FileHandle packed, unsigned threads,
                            const CodecProgress* progress, const CodecTextSeen* seen = nullptr);
Failure fastExpandStreams(const arrayTree* tree, FileHandle packed, FileHandle text, unsigned threads,
                          const CodecProgress* progress);

// The same with the division of work given: the entry points take
// fastTuningFor(threads); the tests hand in their own, to run many threads
// and small chunks on any machine.  The engine starts a crew of its own.
Failure fastCompressTuned(const arrayTree* tree, FileHandle text, FileHandle packed,
                               const CodecProgress* progress, const FastTuning& tuning,
                               const CodecTextSeen* seen = nullptr);
Failure fastExpandTuned(const arrayTree* tree, FileHandle packed, FileHandle text,
                             const CodecProgress* progress, const FastTuning& tuning);

// Compression from a reader the caller made, of blocks of textBlock bytes (a
// shorter block is the last), into packed after the bytes of before (the
// header of a container, say): what fastCompressTuned runs, on crew (of
// tuning.threads threads), or a crew of its own when it is null.  The output
// is left in its stream's buffer, as above.
Failure fastCompressBlocks(const arrayTree* tree, BlockReader* text, std::size_t textBlock, const OutputTarget& packed,
                           std::span<const std::uint8_t> before, const CodecProgress* progress,
                           const FastTuning& tuning, WorkCrew* crew = nullptr);
// The block of an input with left bytes still to come (nullopt: not known):
// wanted, or less for an input that is smaller, so that it takes little memory.
std::size_t fastInputBlock(std::optional<std::uint64_t> left, std::size_t wanted);

}  // namespace huff
