// The .hz file: a header that makes a packed stream self-describing, then the
// stream exactly as huff writes it (version 1), or a sequence of frames, each
// such a stream with a header of its own (version 2), or each a text coded
// as interleaved streams that one thread decodes side by side (version 3,
// the one written; see codec/interleave.h).  A file is one or more such
// members back to back, which expand to the concatenation of their texts.
//
//   offset  bytes  field
//        0      4  magic 89 48 5A 0A ("\x89HZ\n")
//        4      1  version, 1, 2 or 3
//        5      1  flags: bit 0 a tree follows the fixed part; bit 1 that tree
//                  was fitted to this text (set only with bit 0); bit 2 a
//                  tree identifier follows the fixed part (set alone);
//                  others 0; all 0 in versions 2 and 3
//        6      8  length of the original, little-endian
//       14      4  CRC-32 of the original (zlib's crc32), little-endian
//       18   2566  the tree-file image, when flag bit 0 is set
//       18      4  the tree identifier, when flag bit 2 is set: the CRC-32
//                  of the image of the tree file the stream was made with
//                  (little-endian), which the reader must have at hand
//  18, 22 or 2584  the packed stream, up to and with its trailer byte
//
// Without a tree or an identifier the stream was made with the built-in tree.
// A file that names its tree by its identifier is for many small files
// packed with one tree (a dictionary): it does not carry the 2566 bytes, and
// a reader of before the flag refuses it by its unknown flag.  An image is
// loaded over the built-in tree as huff loads a tree file, so the stream part
// expands with huff and that image saved as a tree file.  The stream has no
// size of its own: it ends where its text has the header's length, and its
// trailer byte (the count of data bits in the byte before it, 1 to 8; the
// empty text is the trailer 08 alone) follows.
//
// In versions 2 and 3 the frames follow the fixed part, until their lengths
// add up to the original's, and the member ends there.  A frame:
//
//   bytes  field
//       1  tree: 0 the built-in tree, 1 code lengths of its own follow,
//          2 the tree of the frame before
//   1..10  length of its text, LEB128 (7 bits a byte, lowest first)
//   1..10  version 2: bytes of its stream, LEB128
//  3 of    version 3: the bits of each of its FRAME_STREAMS (3) streams,
//   1..10  LEB128, stream 0 first
//     34+  its code lengths, for tree 1 (see lengths.h)
//          version 2: its stream, exactly as huff writes it with that tree
//          (the canonical tree of the lengths for tree 1);
//          version 3: its streams back to back, stream k the codes of the
//          bytes from n*k/3 up to n*(k+1)/3 of its n bytes of text, each
//          from a byte of its own, its last byte filled up with 0 bits
//
// A version-3 stream of a part of m bytes holds m to 255*m bits, and the
// streams' bytes are each one's bits rounded up to whole bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arraytree/arraytree.h"
#include "arraytree/treefile.h"
#include "files/bytefile.h"
#include "common/failure.h"
#include "huffman/codelengths.h"

namespace huff {

inline constexpr std::array<std::uint8_t, 4> HZ_MAGIC{0x89, 0x48, 0x5A, 0x0A};
inline constexpr std::uint8_t HZ_VERSION = 1;
inline constexpr std::uint8_t HZ_VERSION_FRAMES = 2;
inline constexpr std::uint8_t HZ_VERSION_STREAMS = 3;
// The streams of a version-3 frame (FRAME_STREAMS of codec/interleave.h).
inline constexpr unsigned HZ_FRAME_STREAMS = 3;
// The longest frame text a reader takes, so that a damaged frame header
// cannot make it hold more than this (and its stream) in memory.
inline constexpr std::uint64_t HZ_FRAME_LIMIT = std::uint64_t{1} << 24;
inline constexpr std::size_t HZ_FIXED_BYTES = 18;
inline constexpr std::uint8_t HZ_FLAG_TREE = 0x01;
inline constexpr std::uint8_t HZ_FLAG_FITTED = 0x02;
inline constexpr std::uint8_t HZ_FLAG_NAMED = 0x04;
inline constexpr std::size_t HZ_TREE_ID_BYTES = 4;

enum class HzTreeKind {
  Builtin,  // no tree in the file
  Fitted,   // fitted to this text's own bytes
  File,     // taken from a tree file
  Framed,   // version 2: every frame names its own
  Named,    // named by its identifier: a tree file the reader has at hand
};

struct HzHeader {
  HzTreeKind tree = HzTreeKind::Builtin;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  std::array<std::uint8_t, TREE_FILE_BYTES> treeImage{};  // Fitted and File
  std::uint32_t treeId = 0;                               // Named
  // Framed: HZ_VERSION_FRAMES or HZ_VERSION_STREAMS as read; 0 for the one
  // written, HZ_VERSION_STREAMS.
  std::uint8_t version = 0;
};

// The identifier of a tree: the CRC-32 of its tree-file image.
std::uint32_t hzTreeId(const arrayTree& tree);

std::size_t hzHeaderBytes(HzTreeKind tree);  // HZ_FIXED_BYTES, plus the image or the identifier of a version-1 tree
std::vector<std::uint8_t> hzEncodeHeader(const HzHeader& header);
// Reads and checks the header from the start of file, which is left at the
// first byte of the stream: NotHz, Version or Flags (the value found),
// CutShort, or Read with the errno.
Failure hzReadHeader(FileHandle file, HzHeader* header);
// The tree a header names: the built-in tree, or the image loaded over it and
// checked as a tree file is (TreeRefused with the refusal).  A Named tree is
// not in the file: TreeNeeded with its identifier, until the caller has put
// the tree's image in the header and made it File.
Failure hzTreeOf(const HzHeader& header, arrayTree* tree);
// Puts the tree that a Named header names into it, making it File, when
// given is that tree (its identifier matches); TreeNeeded with the header's
// identifier when no tree or another is given.  Other headers are left alone.
Failure hzTakeNamedTree(HzHeader* header, const arrayTree* given);

// What a frame is coded with.
enum class HzFrameSource {
  Builtin,   // the built-in tree
  Own,       // code lengths of its own, in its header
  Previous,  // the tree of the frame before
  Fitted,    // version 1: the tree image in the file's header, fitted to its text
  File,      // version 1: the tree image in the file's header, from a tree file
};

// One frame as the file describes it, whatever the version: a version-1 file
// is one frame, its stream.
struct HzFrameRecord {
  std::uint64_t number = 0;  // from 1
  HzFrameSource source = HzFrameSource::Builtin;
  std::uint64_t headerBytes = 0;  // of its own header, code lengths included (0 in version 1)
  std::uint64_t textBytes = 0;
  std::uint64_t streamBytes = 0;  // of its packed stream, trailer included (of all its streams in version 3)
  CodeLengths lengths{};          // of the tree it is coded with; 0 for a byte without a code
  // Version 3: the bits of each stream (else 0).
  std::array<std::uint64_t, HZ_FRAME_STREAMS> streamBits{};
  bool interleaved = false;  // version 3
};

// The packed input of an expansion, across the members of a file: every read
// of a header, a frame or a stream goes through it, so that the bytes a
// version-1 stream was read ahead by (its end is known only once it is
// decoded) are handed to what follows it, from a pipe too, not lost.
class HzInput {
 public:
  explicit HzInput(FileHandle file);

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
  // Of a regular file, the bytes from here to its end as it was when opened.
  std::optional<std::uint64_t> left() const;
  std::uint64_t taken() const { return taken_; }  // bytes read and not given back
  FileHandle file() const { return file_; }

 private:
  FileHandle file_;
  std::vector<std::uint8_t> held_;  // given back, from heldAt_ on
  std::size_t heldAt_ = 0;
  std::uint64_t taken_ = 0;
  std::optional<std::uint64_t> fileLeft_;  // from where the input stood when made
  std::uint64_t fromFile_ = 0;             // bytes read from the file itself
};

// hzReadHeader from the input's next bytes.  afterMagic: the magic was read
// already (hzAtEnd found another member).
Failure hzReadHeader(HzInput* input, HzHeader* header, bool afterMagic = false);

// The frames of a file, one at a time: their headers read and checked as
// expansion checks them, and their streams passed over unread (read and
// dropped from anything but a regular file), so a walk of a file costs the
// frame headers' bytes, not the file's.  The walk is done where the frames'
// texts add up to the header's length, and looks no further (hzAtEnd does);
// nothing of a stream is checked but its size, which only expanding it does.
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
  Failure varint(std::uint64_t* value);

  std::unique_ptr<HzInput> owned_;
  HzInput* input_;
  HzHeader header_;
  std::uint64_t remaining_;  // of the header's length, for the frames to come
  std::uint64_t number_ = 0;
  std::uint64_t headerRead_ = 0;  // of the frame header being read
  CodeLengths lengths_{};         // of the last tree named
  bool done_ = false;
};

// Whether the input ends where the data of an .hz file (or of one of its
// members) ended: done, or TrailingBytes with the number of bytes that follow
// in value (the rest of a regular file from its size; anything else is read
// to its end and counted).  With another given, the magic of a further
// member is no trailing bytes: *another says whether one follows, and the
// input then stands past its magic (hzReadHeader with afterMagic).
Failure hzAtEnd(HzInput* input, bool* another = nullptr);
Failure hzAtEnd(FileHandle file);

}  // namespace huff
