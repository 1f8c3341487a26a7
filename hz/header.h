// The .hz file: a header that makes a packed stream self-describing, then the
// stream exactly as huff writes it (version 1), or a sequence of frames, each
// such a stream with a header of its own (version 2), or each a text coded
// as interleaved streams that one thread decodes side by side (version 3;
// see codec/interleave.h), or with a context model (version 4, the one
// written; see hz/frame.h).  A file is one or more such
// members back to back, which expand to the concatenation of their texts.
//
//   offset  bytes  field
//        0      4  magic 89 48 5A 0A ("\x89HZ\n")
//        4      1  version, 1 to 4
//        5      1  flags: bit 0 a tree follows the fixed part; bit 1 that tree
//                  was fitted to this text (set only with bit 0); bit 2 a
//                  tree identifier follows the fixed part (set alone);
//                  others 0; all 0 in versions 2 to 4
//        6      8  length of the original, little-endian
//       14      4  CRC-32 of the original (zlib's crc32), little-endian
//                  (not in version 4, whose frames begin here)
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
// In versions 2 and 3 the frames follow the fixed part (hz/frame.h), until
// their lengths add up to the original's, and the member ends there.
//
// Version 4, the one written for frames, has no CRC-32 in its fixed part,
// which is 14 bytes: its frames (of context models) follow, and the CRC-32
// of the original comes after the last of them, so that a text is packed in
// one reading into an output that cannot be written again where it began.
//
// Versions 3 and 4 with flag bit 3 (HZ_FLAG_VALUES): the frames code the text
// transformed as arrays of numbers (values/), and its segments follow the
// fixed part (version 3's 18 bytes, version 4's 14): their count, then for
// each its transform and its length, the lengths adding up to the original's:
//
//   bytes  field
//   1..10  count of segments, LEB128, at least 1
//       1  each segment's transform: bits 0..3 the value type (0 u8, 1 i16,
//          2 u16, 3 f16, 4 bf16, 5 i32, 6 u32, 7 f32, 8 i64, 9 u64, 10 f64),
//          bit 4 big-endian (not for u8), bit 5 a delta, bit 6 the highest
//          bit of each value moved to its lowest place (not for u8), bit 7 zero
//   1..10  its length, LEB128, at least 1
//
// The length and CRC-32 are of the original text, as always.  A reader of
// before refuses such a member by the flag.
//
// A member whose version byte is HZ_VERSION_SKIPPABLE or more holds no text,
// and every reader passes over it, whatever it holds, so that members added
// later break no reader (the seek table is one, hz/seektable.h):
//
//   offset  bytes  field
//        0      4  the magic
//        4      1  HZ_VERSION_SKIPPABLE + its kind
//        5      1  flags, 0 (not looked at)
//        6      8  n, the bytes that follow, little-endian
//       14      n  what it holds
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arraytree/arraytree.h"
#include "arraytree/treefile.h"
#include "common/failure.h"
#include "values/valueheaders.h"

namespace huff {

class HzInput;

inline constexpr std::array<std::uint8_t, 4> HZ_MAGIC{0x89, 0x48, 0x5A, 0x0A};
inline constexpr std::uint8_t HZ_VERSION = 1;
inline constexpr std::uint8_t HZ_VERSION_FRAMES = 2;
inline constexpr std::uint8_t HZ_VERSION_STREAMS = 3;
inline constexpr std::uint8_t HZ_VERSION_CONTEXT = 4;
inline constexpr std::size_t HZ_FIXED_BYTES = 18;
// Version 4's fixed part, which has no CRC-32, and the CRC-32 after its frames.
inline constexpr std::size_t HZ_CONTEXT_FIXED_BYTES = 14;
inline constexpr std::size_t HZ_CRC_BYTES = 4;
inline constexpr std::uint8_t HZ_FLAG_TREE = 0x01;
inline constexpr std::uint8_t HZ_FLAG_FITTED = 0x02;
inline constexpr std::uint8_t HZ_FLAG_NAMED = 0x04;
inline constexpr std::uint8_t HZ_FLAG_VALUES = 0x08;
inline constexpr std::size_t HZ_TREE_ID_BYTES = 4;
inline constexpr std::uint8_t HZ_VERSION_SKIPPABLE = 0x80;
inline constexpr std::size_t HZ_SKIPPABLE_FIXED_BYTES = 14;

enum class HzTreeKind {
  Builtin,  // no tree in the file
  Fitted,   // fitted to this text's own bytes
  File,     // taken from a tree file
  Framed,   // versions 2 to 4: every frame names its own
  Named,    // named by its identifier: a tree file the reader has at hand
};

struct HzHeader {
  HzTreeKind tree = HzTreeKind::Builtin;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;  // version 4: read after its frames (0 until then)
  std::array<std::uint8_t, TREE_FILE_BYTES> treeImage{};  // Fitted and File
  std::uint32_t treeId = 0;                               // Named
  // Framed: HZ_VERSION_FRAMES, HZ_VERSION_STREAMS or HZ_VERSION_CONTEXT as
  // read; 0 for the one written, HZ_VERSION_CONTEXT.
  std::uint8_t version = 0;
  // Framed: the segments of a text packed as values (HZ_FLAG_VALUES); empty
  // for a text packed as it is.
  std::vector<ValueSegment> values;
};

// The identifier of a tree: the CRC-32 of its tree-file image.
std::uint32_t hzTreeId(const arrayTree& tree);

// The version of a file of frames: the one read, or the one written for 0.
constexpr std::uint8_t hzFramedVersion(std::uint8_t version) { return version != 0 ? version : HZ_VERSION_CONTEXT; }
// HZ_FIXED_BYTES, plus the image or the identifier of a version-1 tree; a
// file of frames of version 4 (the one written for 0), HZ_CONTEXT_FIXED_BYTES.
std::size_t hzHeaderBytes(HzTreeKind tree, std::uint8_t version = 0);
// The bytes of the values' segments in a header (0 for none), and of a whole
// header as written.
std::size_t hzValuesBytes(std::span<const ValueSegment> values);
std::size_t hzHeaderBytes(const HzHeader& header);
// What follows a member's data: version 4's CRC-32, else nothing.
inline std::size_t hzTrailerBytes(const HzHeader& header) {
  return header.tree == HzTreeKind::Framed && hzFramedVersion(header.version) == HZ_VERSION_CONTEXT ? HZ_CRC_BYTES : 0;
}
// A transform as a segment stores it, and back (false for a byte no
// transform is).
std::uint8_t hzValuesCode(const ValueTransform& transform);
bool hzValuesOfCode(std::uint8_t code, ValueTransform* transform);
std::vector<std::uint8_t> hzEncodeHeader(const HzHeader& header);
// Reads and checks a header from the input's next bytes (hz/input.h), which
// then stand at the first byte after it: NotHz, Version or Flags (the value
// found), CutShort, Values (the segments' refusal), or Read with the errno.
// A header never makes it hold more segments than bytes read.  afterMagic:
// the magic was read already (hzAtEnd found another member).  Skippable
// members on the way are passed over; where the input ends after them (or
// what follows them is not a member, TrailingBytes), *none is set when
// given, and otherwise the input is cut short.
Failure hzReadHeader(HzInput* input, HzHeader* header, bool afterMagic = false, bool* none = nullptr);
// The fixed part of a skippable member of that version byte, before
// contentBytes of what it holds.
std::vector<std::uint8_t> hzEncodeSkippableHeader(std::uint8_t version, std::uint64_t contentBytes);
// The tree a header names: the built-in tree, or the image loaded over it and
// checked as a tree file is (TreeRefused with the refusal).  A Named tree is
// not in the file: TreeNeeded with its identifier, until the caller has put
// the tree's image in the header and made it File.
Failure hzTreeOf(const HzHeader& header, arrayTree* tree);
// Puts the tree that a Named header names into it, making it File, when
// given is that tree (its identifier matches); TreeNeeded with the header's
// identifier when no tree or another is given.  Other headers are left alone.
Failure hzTakeNamedTree(HzHeader* header, const arrayTree* given);

}  // namespace huff
