// Expanding an .hz file, every member of it in turn and of any version, on
// streams the caller opened.
//
// A file is one or more members back to back, each a header and its data;
// they expand into one output, the concatenation of their texts.  Expansion
// checks each member's length and CRC-32 as its bytes go out and tells the
// caller whether they matched; an output that must not be kept when they do
// not (a file) is the caller's to discard.  No output ever receives more
// bytes than the headers announce.
#pragma once

#include <cstdint>
#include <functional>

#include "codec/engine.h"
#include "common/failure.h"
#include "common/workcrew.h"
#include "files/blockwriter.h"
#include "files/bytefile.h"
#include "hz/header.h"
#include "hz/input.h"

namespace huff {

struct HzExpandOptions {
  const CodecProgress* progress = nullptr;  // told the packed bytes taken so far
  // The most threads that decode frames side by side, the caller's among
  // them (0: all, as common/workcrew.h's crewThreads says).
  unsigned threads = 1;
  // The output is a regular file that the caller made for this run: each
  // member's room is reserved on the disk before its text is written.
  bool preallocate = false;
  // The tree of the members that name theirs (hzTakeNamedTree); without it
  // such a member fails with TreeNeeded.
  const arrayTree* namedTree = nullptr;
  // A crew of the caller's that decodes the frames, kept from one expansion
  // to the next so that its threads are started once; without one, an
  // expansion starts its own of threads threads when a batch pays for it.
  WorkCrew* crew = nullptr;
};

struct HzExpandTotals {
  std::uint64_t members = 0;
  std::uint64_t length = 0;  // of the texts of every member
};

// input stands just past the first member's header (hzReadHeader, which gave
// first); the members that follow it are read here.  text null: the members
// are expanded and checked, and nothing is written.  totals may be null.  The
// failure of the first member at fault, with its frame if it has one; Write
// with the errno for the output (ENOSPC for a fixed memory that is full).
Failure hzExpand(HzInput* input, const HzHeader& first, const OutputTarget* text, const HzExpandOptions& options = {},
                 HzExpandTotals* totals = nullptr);
// The same on streams, packed standing just past the header.
Failure hzExpand(FileHandle packed, const HzHeader& first, FileHandle text, const HzExpandOptions& options = {},
                 HzExpandTotals* totals = nullptr);

// One member of a file as hzWalkMembers finds it.
struct HzMember {
  std::uint64_t number = 0;  // from 1
  HzHeader header;
  std::uint64_t packedBytes = 0;  // its header included
  std::uint64_t frames = 0;       // 1 for a version-1 member
  // Of the frames, those that bring a tree or model of their own (a
  // version-1 member's tree in its header), take the one before, or are
  // stored (version 4); the others take the built-in tree.
  std::uint64_t own = 0;
  std::uint64_t previous = 0;
  std::uint64_t stored = 0;
  std::uint64_t above = 0;  // of the frames with a model, those whose contexts are the plane above
  std::uint64_t skippableBytes = 0;  // of the skippable members after it (a seek table)
  std::uint64_t at = 0;              // where it begins, as the input counts what it took
};

// Every member of the file in turn, from the first (whose header gave first)
// to the end, each shown to seen once it is walked: a member of frames by its
// frame headers alone, a version-1 member by expanding it (with no output),
// since only its decoding tells where its stream ends (one that names a tree
// other than namedTree is taken to run to the end of the file).  Each frame
// of a member of frames is shown to frame, when given, as it is walked, with
// where its header begins in the input (counted as input->taken() counts).
// The failure that stopped the walk.
using HzFrameSeen = std::function<void(const HzFrameRecord& frame, std::uint64_t headerAt)>;
Failure hzWalkMembers(HzInput* input, const HzHeader& first, const std::function<void(const HzMember&)>& seen,
                      const arrayTree* namedTree = nullptr, const HzFrameSeen& frame = {});

}  // namespace huff
