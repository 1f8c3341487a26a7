// The .hz header (see format.h).  Fields are put and taken byte by byte, so the
// layout holds on any host; only the tree image needs a little-endian host, as
// every tree file does.
#include "hz/format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "files/endian.h"
#include "hz/crc32.h"
#include "hz/lengths.h"
#include "hz/plan.h"
#include "hz/trees.h"

namespace huff {

namespace {

// Appends value lowest byte first, whatever the host's own order. The width of the field is that
// of the type named at the call, so callers spell it out: eight bytes for the length, four for the
// checksum or a tree's id.
template <typename Unsigned>
void putLittleEndian(std::vector<std::uint8_t>* bytes, Unsigned value) {
  unsigned char field[sizeof value];
  storeLittleEndian(field, value);
  bytes->insert(bytes->end(), field, field + sizeof field);
}

// Framed shares 0 with Builtin because the version byte already tells the two apart. hzReadHeader
// accepts just these combinations, so a new kind has to be added in both places.
std::uint8_t flagsOf(HzTreeKind tree) {
  switch (tree) {
    case HzTreeKind::Builtin:
    case HzTreeKind::Framed:
      return 0;
    case HzTreeKind::Fitted:
      return HZ_FLAG_TREE | HZ_FLAG_FITTED;
    case HzTreeKind::File:
      return HZ_FLAG_TREE;
    case HzTreeKind::Named:
      return HZ_FLAG_NAMED;
  }
  return 0;
}

// All of count bytes, or Read or CutShort.
Failure readExactly(FileHandle file, std::uint8_t* into, std::size_t count) {
  const std::size_t got = std::fread(into, 1, count, file);
  if (got == count) return {};
  // fread reports an error and the end of the file alike, as a short count, so ferror decides
  // between Read and CutShort.
  if (std::ferror(file) != 0) return Failure{Failed::Read, errno};
  return Failure{Failed::CutShort};
}

// The most a stream of length bytes of text can take: every code 255 bits.
std::uint64_t streamLimit(std::uint64_t length) { return (length * 255 + 7) / 8 + 1; }

Failure frameFault(std::uint64_t number, Refusal why) {
  return Failure{.code = Failed::Frame, .refusal = why, .frame = number};
}

// Framed is listed only so that the switch covers it: next hands framed members to nextFrame,
// which sets the source of each frame from its kind byte.
HzFrameSource sourceOf(HzTreeKind tree) {
  switch (tree) {
    case HzTreeKind::Fitted:
      return HzFrameSource::Fitted;
    case HzTreeKind::File:
    case HzTreeKind::Named:
      return HzFrameSource::File;
    case HzTreeKind::Builtin:
    case HzTreeKind::Framed:
      break;
  }
  return HzFrameSource::Builtin;
}

}  // namespace

// hzReadHeader and hzTreeOf compare this size with HZ_FIXED_BYTES to learn whether anything
// follows the fixed part, so a kind that stores nothing more must return exactly that constant.
std::size_t hzHeaderBytes(HzTreeKind tree) {
  switch (tree) {
    case HzTreeKind::Builtin:
    case HzTreeKind::Framed:
      return HZ_FIXED_BYTES;
    case HzTreeKind::Named:
      return HZ_FIXED_BYTES + HZ_TREE_ID_BYTES;
    case HzTreeKind::Fitted:
    case HzTreeKind::File:
      break;
  }
  return HZ_FIXED_BYTES + TREE_FILE_BYTES;
}

// The id is the CRC-32 of the tree's file image, begun at 0, so hzTakeNamedTree can compute it
// again from whatever tree the caller gives.
std::uint32_t hzTreeId(const arrayTree& tree) {
  std::array<std::uint8_t, TREE_FILE_BYTES> image{};
  arrayTreeToImage(&tree, image.data());
  return crc32Update(0, image);
}

// The order of the fields is the layout: after four magic bytes the version is byte 4, the flags
// byte 5, the length bytes 6 to 13 and the checksum bytes 14 to 17, the offsets that hzReadHeader
// loads from.
std::vector<std::uint8_t> hzEncodeHeader(const HzHeader& header) {
  std::vector<std::uint8_t> bytes(HZ_MAGIC.begin(), HZ_MAGIC.end());
  bytes.push_back(header.tree == HzTreeKind::Framed ? HZ_VERSION_FRAMES : HZ_VERSION);
  bytes.push_back(flagsOf(header.tree));
  putLittleEndian<std::uint64_t>(&bytes, header.length);
  putLittleEndian<std::uint32_t>(&bytes, header.crc);
  // Named has to be tested first: its header is also longer than the fixed part, but by an id and
  // not by an image.
  if (header.tree == HzTreeKind::Named) {
    putLittleEndian<std::uint32_t>(&bytes, header.treeId);
  } else if (hzHeaderBytes(header.tree) > HZ_FIXED_BYTES) {
    bytes.insert(bytes.end(), header.treeImage.begin(), header.treeImage.end());
  }
  return bytes;
}

// Reads in steps, judging each before the next: magic, version, the rest of the fixed part, then
// an id or a tree image. On success the file stands just past the header. After a failure header
// may be partly filled and must not be used.
Failure hzReadHeader(FileHandle file, HzHeader* header) {
  std::array<std::uint8_t, HZ_FIXED_BYTES> fixed{};
  // The magic alone first: a file that is not an .hz file at all is told so,
  // however short it is.
  const std::size_t got = std::fread(fixed.data(), 1, HZ_MAGIC.size(), file);
  if (got < HZ_MAGIC.size() && std::ferror(file) != 0) return Failure{Failed::Read, errno};
  if (got < HZ_MAGIC.size() || !std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), fixed.begin())) {
    return Failure{Failed::NotHz};
  }
  // The version is read before the rest so that a file of an unknown version is reported as such
  // even when it is shorter than this header.
  HUFF_FORWARD_IF_FAILED(readExactly(file, fixed.data() + HZ_MAGIC.size(), 1));
  if (fixed[4] != HZ_VERSION && fixed[4] != HZ_VERSION_FRAMES) return Failure{.code = Failed::Version, .value = fixed[4]};
  HUFF_FORWARD_IF_FAILED(readExactly(file, fixed.data() + 5, HZ_FIXED_BYTES - 5));

  const Failure unknownFlags{.code = Failed::Flags, .value = fixed[5]};
  const std::uint8_t flags = fixed[5];
  // The flags are compared as a whole and not bit by bit, so an odd combination, such as the
  // fitted flag without the tree flag, ends in unknownFlags like an unknown bit does.
  if (fixed[4] == HZ_VERSION_FRAMES) {
    if (flags != 0) return unknownFlags;
    header->tree = HzTreeKind::Framed;
  } else if (flags == 0) {
    header->tree = HzTreeKind::Builtin;
  } else if (flags == HZ_FLAG_TREE) {
    header->tree = HzTreeKind::File;
  } else if (flags == (HZ_FLAG_TREE | HZ_FLAG_FITTED)) {
    header->tree = HzTreeKind::Fitted;
  } else if (flags == HZ_FLAG_NAMED) {
    header->tree = HzTreeKind::Named;
  } else {
    return unknownFlags;
  }
  header->length = loadLittleEndian<std::uint64_t>(fixed.data() + 6);
  header->crc = loadLittleEndian<std::uint32_t>(fixed.data() + 14);
  // Builtin and Framed end here, and treeId and treeImage keep whatever header held before.
  if (hzHeaderBytes(header->tree) == HZ_FIXED_BYTES) return {};
  if (header->tree == HzTreeKind::Named) {
    std::array<std::uint8_t, HZ_TREE_ID_BYTES> id{};
    HUFF_FORWARD_IF_FAILED(readExactly(file, id.data(), id.size()));
    header->treeId = loadLittleEndian<std::uint32_t>(id.data());
    return {};
  }
  return readExactly(file, header->treeImage.data(), header->treeImage.size());
}

Failure hzAtEnd(FileHandle file) {
  if (std::fgetc(file) == EOF) {
    if (std::ferror(file) != 0) return Failure{Failed::Read, errno};
    return {};
  }
  // fgetc has already taken one byte, and ftello counts it as passed. In a file of 100 bytes
  // entered at 90, at is 91 and the result is 1 + 9 = 10.
  std::uint64_t following = 1;
  struct stat status {};
  const off_t at = ftello(file);
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size >= at) {
    following += static_cast<std::uint64_t>(status.st_size - at);
  } else {
    // A pipe has no size to ask for, so the rest is read to its end and counted.
    std::array<std::uint8_t, 1 << 16> scratch;
    for (std::size_t got; (got = std::fread(scratch.data(), 1, scratch.size(), file)) > 0;) {
      // An unsigned sum that overflows comes out smaller than it began; the count then stays at
      // the largest value.
      following = following + got < following ? ~std::uint64_t{0} : following + got;
    }
    if (std::ferror(file) != 0) return Failure{Failed::Read, errno};
  }
  return Failure{.code = Failed::TrailingBytes, .value = following};
}

// file must stand just past the header, since left_ is measured from the current position. For
// anything but a regular file left_ stays empty, and next and skip then read bytes where they
// would have used the size.
HzFrameWalk::HzFrameWalk(FileHandle file, const HzHeader& header)
    : file_(file), header_(header), remaining_(header.length) {
  struct stat status {};
  const off_t at = ftello(file);
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size >= at) {
    left_ = static_cast<std::uint64_t>(status.st_size - at);
  }
  // A version-1 file is one stream, however long its text; frames come as long as there is text.
  done_ = header.tree == HzTreeKind::Framed && remaining_ == 0;
}

// A framed member gives one record a call; any other is described whole by the first call. The
// number goes up before anything is read, so a frame's fault carries that frame's own number.
Failure HzFrameWalk::next(HzFrameRecord* record) {
  *record = HzFrameRecord{};
  record->number = ++number_;
  if (header_.tree == HzTreeKind::Framed) return nextFrame(record);
  // Version 1: the stream is the rest of the file.
  done_ = true;
  record->source = sourceOf(header_.tree);
  record->textBytes = header_.length;
  // A named tree is not in the file: its lengths are left unknown (0).
  if (header_.tree != HzTreeKind::Named) {
    arrayTree tree;
    if (Failure loaded = hzTreeOf(header_, &tree); loaded.failed()) return loaded;
    record->lengths = hzCodeLengths(tree);
  }
  if (left_) {
    // With a known size the stream is measured without reading it, and the file stays where it
    // was.
    record->streamBytes = *left_;
  } else {
    std::array<std::uint8_t, 1 << 16> scratch;
    for (std::size_t got; (got = std::fread(scratch.data(), 1, scratch.size(), file_)) > 0;) record->streamBytes += got;
    if (std::ferror(file_) != 0) return Failure{Failed::Read, errno};
  }
  // Even an empty text has a stream, so a header with nothing after it is cut short.
  if (record->streamBytes == 0) return Failure{Failed::CutShort};
  return {};
}

// Reads one frame header, checks its counts and passes over the stream without decoding it. An
// early return leaves done_ true and remaining_ as it was, because after a fault the start of the
// next frame is not known.
Failure HzFrameWalk::nextFrame(HzFrameRecord* record) {
  done_ = true;  // until this frame is sound
  headerRead_ = 0;
  std::uint8_t kind = 0;
  std::uint64_t length = 0;
  std::uint64_t streamBytes = 0;
  if (Failure got = read(&kind, 1); got.failed()) return got;
  if (Failure got = varint(&length); got.failed()) return got;
  if (Failure got = varint(&streamBytes); got.failed()) return got;
  // The limit comes first: it keeps length at 2^24 or less, so the product with 255 in streamLimit
  // cannot overflow.
  if (length == 0 || length > HZ_FRAME_LIMIT) return frameFault(number_, Refusal::FrameLength);
  if (length > remaining_) return Failure{Failed::LengthMismatch};
  // A text byte takes at least one bit and one stream byte is not counted for codes, so 2 stream
  // bytes hold at most 8 bytes of text. At the other end, 1 byte of text may take (255 + 7) / 8 +
  // 1 = 33. Testing for less than 2 first keeps the subtraction from wrapping.
  if (streamBytes < 2 || streamBytes > streamLimit(length) || length > 8 * (streamBytes - 1)) {
    return frameFault(number_, Refusal::FrameStreamSize);
  }
  switch (kind) {
    case static_cast<std::uint8_t>(HzFrameKind::Builtin):
      record->source = HzFrameSource::Builtin;
      // Kept in lengths_ and not only in the record, so that a Previous frame after this one finds
      // them.
      lengths_ = hzCodeLengths(mytree_data);
      break;
    case static_cast<std::uint8_t>(HzFrameKind::Own): {
      record->source = HzFrameSource::Own;
      std::vector<std::uint8_t> stored(HZ_LENGTHS_HEAD_BYTES);
      if (Failure got = read(stored.data(), stored.size()); got.failed()) return got;
      // The head tells how long the rest is, so it is read alone and the buffer then grown to hold
      // both.
      stored.resize(stored.size() + hzLengthsRestBytes(std::span(stored).first<HZ_LENGTHS_HEAD_BYTES>()));
      if (Failure got = read(stored.data() + HZ_LENGTHS_HEAD_BYTES, stored.size() - HZ_LENGTHS_HEAD_BYTES); got.failed()) {
        return got;
      }
      if (Failure got = hzGetLengths(stored, &lengths_); got.failed()) {
        // The fault becomes this frame's; the fields not set here stay as hzGetLengths left them.
        got.code = Failed::Frame;
        got.frame = number_;
        return got;
      }
      break;
    }
    case static_cast<std::uint8_t>(HzFrameKind::Previous):
      // Later frames simply leave lengths_ alone, so a run of Previous frames goes on sharing one
      // tree.
      if (number_ == 1) return frameFault(number_, Refusal::FrameNoTreeBefore);
      record->source = HzFrameSource::Previous;
      break;
    default:
      return frameFault(number_, Refusal::FrameTreeKind);
  }
  // headerRead_ counts what went through read, stored code lengths included. skip does not use
  // read, so the stream stays out of it.
  record->headerBytes = headerRead_;
  record->textBytes = length;
  record->streamBytes = streamBytes;
  record->lengths = lengths_;
  if (Failure skipped = skip(streamBytes); skipped.failed()) return skipped;
  // This cannot wrap, because a length above remaining_ was refused earlier. Reaching 0 exactly is
  // what ends the member.
  remaining_ -= length;
  done_ = remaining_ == 0;
  return {};
}

// Every header byte passes through here, which keeps headerRead_ and left_ in step with the file.
// left_ stops at 0 when the header runs past the end, and readExactly then reports the shortage.
Failure HzFrameWalk::read(std::uint8_t* into, std::size_t count) {
  headerRead_ += count;
  if (left_) *left_ -= std::min<std::uint64_t>(*left_, count);
  return readExactly(file_, into, count);
}

// At most ten bytes; the tenth holds bit 63 alone, and any higher bit in it
// is a value that 64 bits cannot hold, not one to wrap.
Failure HzFrameWalk::varint(std::uint64_t* value) {
  *value = 0;
  // Seven bits a byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
  for (int shift = 0; shift < 64; shift += 7) {
    std::uint8_t byte = 0;
    if (Failure got = read(&byte, 1); got.failed()) return got;
    const std::uint64_t bits = byte & 0x7F;
    if (shift == 63 && bits > 1) break;
    *value |= bits << shift;
    if ((byte & 0x80) == 0) return {};
  }
  return frameFault(number_, Refusal::FrameLength);
}

// Passes over count bytes: a CutShort fault when the file has fewer.
Failure HzFrameWalk::skip(std::uint64_t count) {
  if (left_) {
    // A seek beyond the end of a file succeeds, so a stream that is cut short has to be caught
    // here.
    if (count > *left_) return Failure{Failed::CutShort};
    if (fseeko(file_, static_cast<off_t>(count), SEEK_CUR) != 0) return Failure{Failed::Read, errno};
    *left_ -= count;
    return {};
  }
  std::array<std::uint8_t, 1 << 16> scratch;
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), count - done));
    if (Failure got = readExactly(file_, scratch.data(), take); got.failed()) return got;
    done += take;
  }
  return {};
}

// tree receives the built-in tree first, which is the answer for Builtin and Framed. Look at the
// result before using it: after TreeNeeded, tree holds the built-in tree and not the named one.
Failure hzTreeOf(const HzHeader& header, arrayTree* tree) {
  *tree = mytree_data;
  if (header.tree == HzTreeKind::Named) return Failure{.code = Failed::TreeNeeded, .value = header.treeId};
  if (hzHeaderBytes(header.tree) == HZ_FIXED_BYTES) return {};
  HUFF_FORWARD_IF_FAILED(loadTreeImage(tree, header.treeImage));
  return arrayTreeCheck(tree);
}

// Turns a Named header into a File header holding the given tree's image, so that hzTreeOf can
// load it like one the file carried. On a mismatch the header is unchanged. Afterwards
// hzHeaderBytes gives the size for File, not the bytes the stored header took, so take that size
// before this call.
Failure hzTakeNamedTree(HzHeader* header, const arrayTree* given) {
  if (header->tree != HzTreeKind::Named) return {};
  if (given == nullptr || hzTreeId(*given) != header->treeId) {
    return Failure{.code = Failed::TreeNeeded, .value = header->treeId};
  }
  header->tree = HzTreeKind::File;
  arrayTreeToImage(given, header->treeImage.data());
  return {};
}

HzResult::HzResult(const Failure& failure) : cause(failure) {
  switch (failure.code) {
    case Failed::None: fault = HzFault::None; break;
    case Failed::Read: fault = HzFault::Read; break;
    case Failed::Write: fault = HzFault::Write; break;
    case Failed::NotHz: fault = HzFault::NotHz; break;
    case Failed::Version: fault = HzFault::Version; break;
    case Failed::Flags: fault = HzFault::Flags; break;
    case Failed::CutShort: fault = HzFault::CutShort; break;
    case Failed::TreeRefused: fault = HzFault::Tree; break;
    case Failed::NoCode: fault = HzFault::NoCode; break;
    case Failed::LengthMismatch: fault = HzFault::LengthMismatch; break;
    case Failed::CrcMismatch: fault = HzFault::CrcMismatch; break;
    case Failed::Changed: fault = HzFault::Changed; break;
    case Failed::Frame: fault = HzFault::Frame; break;
    case Failed::TrailingBytes: fault = HzFault::Trailing; break;
    default: fault = HzFault::Read; break;
  }
  error = failure.error;
  // value is one slot with several meanings: the symbol for NoCode, the frame's number for Frame,
  // and the failure's own value otherwise. fault tells which one it holds.
  value = failure.code == Failed::NoCode  ? static_cast<std::uint64_t>(failure.symbol)
          : failure.code == Failed::Frame ? failure.frame
                                          : failure.value;
}

// The way back from the constructor. A failure kept in cause wins, since it has details that fault
// and value lack, such as a frame's refusal; the switch rebuilds a plainer one for a result whose
// cause is empty.
Failure hzFailureOf(const HzResult& result) {
  if (result.cause.failed()) return result.cause;
  switch (result.fault) {
    case HzFault::None: return {};
    case HzFault::Read: return Failure{Failed::Read, result.error};
    case HzFault::Write: return Failure{Failed::Write, result.error};
    case HzFault::NotHz: return Failure{Failed::NotHz};
    case HzFault::Version: return Failure{.code = Failed::Version, .value = result.value};
    case HzFault::Flags: return Failure{.code = Failed::Flags, .value = result.value};
    case HzFault::CutShort: return Failure{Failed::CutShort};
    case HzFault::Tree: return Failure{Failed::TreeRefused};
    case HzFault::NoCode: return Failure{Failed::NoCode, 0, static_cast<int>(result.value)};
    case HzFault::LengthMismatch: return Failure{Failed::LengthMismatch};
    case HzFault::CrcMismatch: return Failure{Failed::CrcMismatch};
    case HzFault::Changed: return Failure{Failed::Changed};
    case HzFault::Frame: return Failure{.code = Failed::Frame, .frame = result.value};
    case HzFault::Trailing: return Failure{.code = Failed::TrailingBytes, .value = result.value};
  }
  return Failure{Failed::Read, result.error};
}

}  // namespace huff
