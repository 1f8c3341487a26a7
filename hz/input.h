// The packed input of an expansion, and the walks over it: the frames of a
// member one at a time, and the end of a member's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/failure.h"
#include "common/textsource.h"
#include "files/bytefile.h"
#include "hz/frame.h"
#include "hz/header.h"
#include "values/valuelayout.h"

namespace huff {

// The packed input of an expansion, across the members of a file: every read
// of a header, a frame or a stream goes through it, so that the bytes a
// version-1 stream was read ahead by (its end is known only once it is
// decoded) are handed to what follows it, from a pipe too, not lost.
class HzInput {
 public:
  // taken: the bytes of the data read before (a header), which taken()
  // counts as its own.
  explicit HzInput(FileHandle file, std::uint64_t taken = 0);
  // Packed bytes in memory, read where they lie.
  explicit HzInput(std::span<const std::uint8_t> bytes);
  // The bytes of a text read at offsets from offset up to end (a file read
  // with pread, which leaves its descriptor where it stands, so that any
  // number of inputs read one file at once).
  HzInput(const TextSource& source, std::uint64_t offset, std::uint64_t end);

  // All of count bytes: CutShort when the input ends sooner, Read with the errno.
  Failure read(std::uint8_t* into, std::size_t count);
  // Up to count bytes, fewer only at the end of the input (or Read).
  Failure readSome(std::uint8_t* into, std::size_t count, std::size_t* got);
  // Bytes read and not used, in the order of the input: the next reads take
  // them first.  Only the tail of what was read last can be given back.
  void giveBack(std::span<const std::uint8_t> bytes);
  // Passes over count bytes: CutShort when the input has fewer.
  Failure skip(std::uint64_t count);
  // Passes over the rest of the input.
  Failure skipToEnd();
  // Of a regular file (or memory), the bytes from here to its end as it
  // was when opened.
  std::optional<std::uint64_t> left() const;
  std::uint64_t taken() const { return taken_; }  // bytes read and not given back (and those before)

 private:
  std::size_t fromSource(std::uint8_t* into, std::size_t count);

  FileHandle file_ = nullptr;
  std::span<const std::uint8_t> memory_;  // in place of file_
  std::optional<TextSource> source_;      // in place of either, from sourceAt_ on
  std::uint64_t sourceAt_ = 0;
  // Of a file read at offsets, a page read ahead, at aheadFrom_ (counted as fromFile_).
  static constexpr std::size_t AHEAD_BYTES = 4096;
  std::unique_ptr<std::uint8_t[]> ahead_;
  std::uint64_t aheadFrom_ = 0;
  std::size_t aheadSize_ = 0;
  int readError_ = 0;
  std::vector<std::uint8_t> held_;  // given back, from heldAt_ on
  std::size_t heldAt_ = 0;
  std::uint64_t taken_ = 0;
  std::optional<std::uint64_t> fileLeft_;  // from where the input stood when made
  std::uint64_t fromFile_ = 0;             // bytes read from the file itself
};

// The frames of a file, one at a time: their headers read and checked as
// expansion checks them, and their streams passed over unread (read and
// dropped from anything but a regular file), so a walk of a file costs the
// frame headers' bytes, not the file's.  The walk is done where the frames'
// texts add up to the header's length, and looks no further (hzAtEnd does);
// nothing of a stream is checked but its size, which only expanding it does.
// A frame whose contexts are the plane above must lie in a block of values
// past its plane 0, and within the block.
class HzFrameWalk {
 public:
  // file (or input) stands just past header (hzReadHeader).
  HzFrameWalk(FileHandle file, const HzHeader& header);
  HzFrameWalk(HzInput* input, const HzHeader& header);

  bool done() const { return done_; }
  // The next frame, once !done().
  Failure next(HzFrameRecord* record);
  // The next frame's header alone, once !done() in a file of frames: the
  // input is left at its stream, which the caller takes before the next call.
  Failure nextHeader(HzFrameRecord* record);

 private:
  Failure read(std::uint8_t* into, std::size_t count);
  Failure nextContextHeader(std::uint8_t kind, HzFrameRecord* record);

  Failure checkPlaneAbove(std::uint64_t length) const;

  std::unique_ptr<HzInput> owned_;
  HzInput* input_;
  HzHeader header_;
  ValueLayout layout_;  // of the member's values, if any
  std::uint64_t remaining_;  // of the header's length, for the frames to come
  std::uint64_t number_ = 0;
  std::uint64_t headerRead_ = 0;  // of the frame header being read
  CodeLengths lengths_{};         // of the last tree named
  std::shared_ptr<const ContextModel> model_;  // version 4: of the frame before, none after a stored one
  unsigned modelLongest_ = 0;                  // its longest code
  bool done_ = false;
};

// Reads what follows the frames of a member (version 4's CRC-32, into
// header->crc; nothing for the others), the input standing past its last
// frame.  CutShort when it is not there.
Failure hzReadTrailer(HzInput* input, HzHeader* header);

// Whether the input ends where the data of an .hz file (or of one of its
// members) ended: done, or TrailingBytes with the number of bytes that follow
// in value (the rest of a regular file from its size; anything else is read
// to its end and counted).  With another given, the magic of a further
// member is no trailing bytes: *another says whether one follows, and the
// input then stands past its magic (hzReadHeader with afterMagic).
Failure hzAtEnd(HzInput* input, bool* another = nullptr);
Failure hzAtEnd(FileHandle file);

// hzReadHeader from the start of file, which is left at the first byte after
// the header: reading a header takes no byte past it.
Failure hzReadHeader(FileHandle file, HzHeader* header);

}  // namespace huff
