// Reading the text of an .hz file at any offset: an index of the file's
// stretches that expand on their own, and reads that expand only what holds
// the bytes asked for.  Of a frame of interleaved streams only the streams
// whose parts hold them are decoded, each from its start up to them; of one
// stream (a version-2 frame, a version-1 member), its start up to them.
//
// Where the file ends with a seek table that fits it (hz/seektable.h), the
// index is its units, and a unit's frame headers are walked the first time
// a read needs them; otherwise the index is made by walking every member's
// frame headers once (their streams passed over unread; a member of one
// stream, whose end only its decoding tells, is decoded to find it), and
// each member is a unit.  The file is read at offsets (common/textsource.h),
// so any number of reads may run at once: the index changes only as units'
// frames are walked, under a lock, and never moves what it has.
//
// A member of values is one unit, read by expanding it from its start as
// expansion does (its text made back from the frames' planes and deltas),
// up to the bytes asked for.
//
// A read decodes what it needs and checks that it decodes soundly (codes
// that give its bytes within each stream's size); checkUnits makes it
// expand whole the frames it touches, each stream checked to end exactly
// at its size, and, where the seek table gives a unit's CRC-32, the whole
// units, checked against it.  A file whose table says other than its frames
// (their lengths, where they end) is refused as damaged when a read meets it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "arraytree/arraytree.h"
#include "common/failure.h"
#include "common/textsource.h"
#include "hz/frame.h"
#include "hz/seektable.h"

namespace huff {

// A frame as a read takes it, or the one stream of a version-1 member.
struct HzSeekFrame {
  std::uint64_t textAt = 0;  // in the unit's text
  std::uint64_t textBytes = 0;
  std::uint64_t streamAt = 0;  // in the file
  std::uint64_t streamBytes = 0;
  std::uint64_t stopBit = 0;  // one stream: where its codes end
  HzStreamBits streamBits{};  // interleaved: each stream's bits
  bool interleaved = false;
  // Version 4: a frame of a context model, its streams' bits and its model
  // (the one it brings or the one before), or its text stored as it is.
  bool context = false;
  bool stored = false;
  ContextBits contextBits{};
  std::shared_ptr<const ContextModel> model;
  // The tree: the unit's one-stream tree, the built-in tree, or the code
  // lengths stored at lengthsAt in the unit's lengths.
  enum class Tree : std::uint8_t { OfMember, Builtin, Lengths } tree = Tree::Builtin;
  std::uint32_t lengthsAt = 0;
  std::uint32_t lengthsBytes = 0;
};

// The frames of a unit, as walked.
struct HzSeekUnitFrames {
  // A member of values (hz/values.h), whose text is made back a block at a
  // time from its start: read by expanding it, with no frames kept.
  bool expanded = false;
  std::vector<HzSeekFrame> frames;
  std::vector<std::uint8_t> lengths;  // the stored code lengths of their trees
  arrayTree memberTree{};             // of a version-1 member: its one stream's
  Failure failure{};                  // why the unit could not be walked: every read of it fails so
};

class HzSeekIndex {
 public:
  HzSeekIndex();
  ~HzSeekIndex();
  HzSeekIndex(const HzSeekIndex&) = delete;
  HzSeekIndex& operator=(const HzSeekIndex&) = delete;

  // The index of the .hz file read at offsets from 0 up to end.  namedTree
  // is the tree that members naming theirs need (null: none at hand; such a
  // member fails when it is read).  NotHz and the failures of a damaged
  // file, as expansion words them; Read with the errno.
  Failure open(const TextSource& file, std::uint64_t end, const arrayTree* namedTree);

  std::uint64_t textBytes() const { return textBytes_; }
  bool fromTable() const { return fromTable_; }
  std::size_t unitCount() const { return units_.size(); }

  // Up to out.size() bytes of the text from offset into out, *got of them:
  // fewer only where the text ends (none from its end on).
  Failure read(std::uint64_t offset, std::span<std::uint8_t> out, bool checkUnits, std::size_t* got) const;

 private:
  struct Unit {
    std::uint64_t packedAt = 0;
    std::uint64_t packedBytes = 0;
    std::uint64_t textAt = 0;
    std::uint64_t textBytes = 0;
    std::uint32_t crc = 0;
    bool hasCrc = false;
    // The version of its member, which a unit that goes on in a member does
    // not say: found from the member's header the first time it is needed
    // (0 until then), under the walking lock.
    mutable std::uint8_t version = 0;
  };

  Failure walkFile(std::uint64_t end);
  // The version of the member that unit is of, into *version.  Under the
  // walking lock.
  Failure memberVersion(std::size_t unit, std::uint8_t* version) const;
  const HzSeekUnitFrames& framesOf(std::size_t unit) const;
  Failure walkUnit(const Unit& unit, HzSeekUnitFrames* frames) const;
  Failure readUnit(const Unit& unit, const HzSeekUnitFrames& frames, std::uint64_t from, std::uint64_t to,
                   std::uint8_t* out, bool checkUnits) const;
  Failure readExpanded(const Unit& unit, std::uint64_t from, std::uint64_t to, std::uint8_t* out,
                       bool checkUnits) const;

  std::optional<TextSource> file_;
  std::optional<arrayTree> namedTree_;
  std::vector<Unit> units_;
  std::uint64_t textBytes_ = 0;
  bool fromTable_ = false;
  // Each unit's frames, walked once: published through loaded_, owned by walked_.
  std::unique_ptr<std::atomic<const HzSeekUnitFrames*>[]> loaded_;
  mutable std::vector<std::unique_ptr<HzSeekUnitFrames>> walked_;
  mutable std::mutex walking_;
};

}  // namespace huff
