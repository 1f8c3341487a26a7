// The two ways the coder can move data: the fast table-driven engine that the
// programs use, and the per-bit engine (reference/), which follows the bit
// files and code strings exactly and is what the tests hold the fast one to.
// Both read and write the very same files.
//
// An engine works on names that the driver has already checked.  Its output
// is a CodecOutput: a plain name, or an output that the driver commits once
// the engine succeeds.  Compression opens the text file before it opens the
// packed file for writing, and expansion opens the packed file before it
// creates the text file, so a failed open leaves the other file untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "arraytree/arraytree.h"
#include "files/atomicfile.h"
#include "files/blockreader.h"
#include "files/bytefile.h"
#include "common/failure.h"
#include "files/packedstream.h"

namespace huff {

// The per-bit engine's expansion buffer, in bytes, and with BITFILE_BUFFER the
// free space that an expansion asks for before it begins.
constexpr int TEXT_BUFFER = 10000;

// Told, now and then, how many bytes of the input have been consumed.
struct CodecProgress {
  void (*report)(void* context, std::uint64_t inputBytesDone);
  void* context;
};

// Tells progress, unless it is null, that done bytes were consumed.
inline void codecProgressReport(const CodecProgress* progress, std::uint64_t done) {
  if (progress != nullptr) progress->report(progress->context, done);
}

// Where an engine writes: a plain name, which the engine creates or empties
// itself, or a complete-or-nothing output (files/atomicfile.h), written through
// the descriptor of its temporary and never opened again by name.  An output
// that the caller has not begun is begun when the engine opens it, that is
// once the engine's input has opened.
struct CodecOutput {
  CodecOutput(const char* name) : name(name) {}  // a plain name
  CodecOutput(const char* name, AtomicOutput* atomic, OutputRules rules, bool begun)
      : name(name), atomic(atomic), rules(rules), begun(begun) {}
  const char* name;
  AtomicOutput* atomic = nullptr;
  OutputRules rules;   // for the Begin of an atomic output
  bool begun = false;  // the atomic output has been begun by the caller
};

// A stream that writes the output from its start; null with errno set.
FileHandle codecOutputOpen(const CodecOutput& output);

// The tree has passed arrayTreeCheck.  threads: the most the engine may use
// (0: all the process may, workcrew.h); the engine that codes one bit at a
// time uses one whatever it is given.  progress may be null.
struct CodecEngine {
  Failure (*compress)(const arrayTree* tree, const char* textName, const CodecOutput& packed, unsigned threads,
                      const CodecProgress* progress);
  Failure (*expand)(const arrayTree* tree, const char* packedName, const CodecOutput& text, unsigned threads,
                    const CodecProgress* progress);
};

// Shown every block of text that compression codes, in order, as it is read
// (on the thread that reads ahead, see blockreader.h): a caller that must know
// exactly what went into the stream (its length and checksum, say) takes it
// here rather than from a reading of its own, which the file could change
// under.  What it writes is the caller's to read once the engine returns.
using CodecTextSeen = BlockSeen;

}  // namespace huff
