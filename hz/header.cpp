// The .hz header (see format.h).  Fields are put and taken byte by byte, so the
// layout holds on any host; only the tree image needs a little-endian host, as
// every tree file does.
#include "hz/header.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "arraytree/treecheck.h"
#include "codec/interleave.h"
#include "codec/mytree.h"
#include "common/endian.h"
#include "files/packedstream.h"
#include "hz/crc32.h"
#include "hz/lengths.h"
#include "hz/plan.h"
#include "hz/trees.h"

namespace huff {

static_assert(HZ_FRAME_STREAMS == FRAME_STREAMS, "version-3 frames carry the streams that the kernels decode fastest");

namespace {

template <typename Unsigned>
void putLittleEndian(std::vector<std::uint8_t>* bytes, Unsigned value) {
  unsigned char field[sizeof value];
  storeLittleEndian(field, value);
  bytes->insert(bytes->end(), field, field + sizeof field);
}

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

// The most a stream of length bytes of text can take: every code 255 bits.
std::uint64_t streamLimit(std::uint64_t length) { return packedStreamBytes(length * FAST_CODE_MAX_BITS); }

Failure frameFault(std::uint64_t number, Refusal why) {
  return Failure{.code = Failed::Frame, .refusal = why, .frame = number};
}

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

std::uint32_t hzTreeId(const arrayTree& tree) {
  std::array<std::uint8_t, TREE_FILE_BYTES> image{};
  arrayTreeToImage(&tree, image.data());
  return crc32Update(0, image);
}

std::vector<std::uint8_t> hzEncodeHeader(const HzHeader& header) {
  std::vector<std::uint8_t> bytes(HZ_MAGIC.begin(), HZ_MAGIC.end());
  const std::uint8_t framed = header.version != 0 ? header.version : HZ_VERSION_STREAMS;
  bytes.push_back(header.tree == HzTreeKind::Framed ? framed : HZ_VERSION);
  bytes.push_back(flagsOf(header.tree));
  putLittleEndian<std::uint64_t>(&bytes, header.length);
  putLittleEndian<std::uint32_t>(&bytes, header.crc);
  if (header.tree == HzTreeKind::Named) {
    putLittleEndian<std::uint32_t>(&bytes, header.treeId);
  } else if (hzHeaderBytes(header.tree) > HZ_FIXED_BYTES) {
    bytes.insert(bytes.end(), header.treeImage.begin(), header.treeImage.end());
  }
  return bytes;
}

HzInput::HzInput(FileHandle file) : file_(file) {
  struct stat status {};
  const off_t at = ftello(file);
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size >= at) {
    fileLeft_ = static_cast<std::uint64_t>(status.st_size - at);
  }
}

Failure HzInput::readSome(std::uint8_t* into, std::size_t count, std::size_t* got) {
  std::size_t done = std::min(count, held_.size() - heldAt_);
  std::copy_n(held_.data() + heldAt_, done, into);
  heldAt_ += done;
  if (heldAt_ == held_.size()) {
    held_.clear();
    heldAt_ = 0;
  }
  if (done < count) {
    const std::size_t read = std::fread(into + done, 1, count - done, file_);
    fromFile_ += read;
    done += read;
  }
  taken_ += done;
  *got = done;
  if (done < count && std::ferror(file_) != 0) return Failure{Failed::Read, errno};
  return {};
}

Failure HzInput::read(std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  HUFF_FORWARD_IF_FAILED(readSome(into, count, &got));
  return got == count ? Failure{} : Failure{Failed::CutShort};
}

void HzInput::giveBack(std::span<const std::uint8_t> bytes) {
  held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(heldAt_), bytes.begin(), bytes.end());
  taken_ -= bytes.size();
}

std::optional<std::uint64_t> HzInput::left() const {
  if (!fileLeft_) return std::nullopt;
  const std::uint64_t fromFile = *fileLeft_ > fromFile_ ? *fileLeft_ - fromFile_ : 0;
  return fromFile + (held_.size() - heldAt_);
}

Failure HzInput::skip(std::uint64_t count) {
  if (const std::optional<std::uint64_t> rest = left(); rest && held_.empty()) {
    if (count > *rest) return Failure{Failed::CutShort};
    if (fseeko(file_, static_cast<off_t>(count), SEEK_CUR) != 0) return Failure{Failed::Read, errno};
    fromFile_ += count;
    taken_ += count;
    return {};
  }
  std::array<std::uint8_t, 1 << 16> scratch;
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), count - done));
    HUFF_FORWARD_IF_FAILED(read(scratch.data(), take));
    done += take;
  }
  return {};
}

Failure HzInput::skipToEnd() {
  if (const std::optional<std::uint64_t> rest = left()) return skip(*rest);
  std::array<std::uint8_t, 1 << 16> scratch;
  for (std::size_t got = scratch.size(); got == scratch.size();) HUFF_FORWARD_IF_FAILED(readSome(scratch.data(), scratch.size(), &got));
  return {};
}

Failure hzReadHeader(HzInput* input, HzHeader* header, bool afterMagic) {
  std::array<std::uint8_t, HZ_FIXED_BYTES> fixed{};
  std::copy(HZ_MAGIC.begin(), HZ_MAGIC.end(), fixed.begin());
  // The magic alone first: a file that is not an .hz file at all is told so,
  // however short it is.
  if (!afterMagic) {
    std::size_t got = 0;
    HUFF_FORWARD_IF_FAILED(input->readSome(fixed.data(), HZ_MAGIC.size(), &got));
    if (got < HZ_MAGIC.size() || !std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), fixed.begin())) {
      return Failure{Failed::NotHz};
    }
  }
  HUFF_FORWARD_IF_FAILED(input->read(fixed.data() + HZ_MAGIC.size(), 1));
  if (fixed[4] < HZ_VERSION || fixed[4] > HZ_VERSION_STREAMS) return Failure{.code = Failed::Version, .value = fixed[4]};
  HUFF_FORWARD_IF_FAILED(input->read(fixed.data() + 5, HZ_FIXED_BYTES - 5));

  const Failure unknownFlags{.code = Failed::Flags, .value = fixed[5]};
  const std::uint8_t flags = fixed[5];
  header->version = 0;
  if (fixed[4] != HZ_VERSION) {
    if (flags != 0) return unknownFlags;
    header->tree = HzTreeKind::Framed;
    header->version = fixed[4];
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
  if (hzHeaderBytes(header->tree) == HZ_FIXED_BYTES) return {};
  if (header->tree == HzTreeKind::Named) {
    std::array<std::uint8_t, HZ_TREE_ID_BYTES> id{};
    HUFF_FORWARD_IF_FAILED(input->read(id.data(), id.size()));
    header->treeId = loadLittleEndian<std::uint32_t>(id.data());
    return {};
  }
  return input->read(header->treeImage.data(), header->treeImage.size());
}

// Reading a header takes no byte past it, so the file stands at its stream.
Failure hzReadHeader(FileHandle file, HzHeader* header) {
  HzInput input(file);
  return hzReadHeader(&input, header);
}

Failure hzAtEnd(HzInput* input, bool* another) {
  if (another != nullptr) *another = false;
  std::array<std::uint8_t, 1 << 16> scratch;
  std::size_t got = 0;
  HUFF_FORWARD_IF_FAILED(input->readSome(scratch.data(), another != nullptr ? HZ_MAGIC.size() : 1, &got));
  if (got == 0) return {};
  if (another != nullptr && got == HZ_MAGIC.size() && std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), scratch.begin())) {
    *another = true;
    return {};
  }
  std::uint64_t following = got;
  if (const std::optional<std::uint64_t> rest = input->left()) {
    following += *rest;
  } else {
    for (std::size_t more; input->readSome(scratch.data(), scratch.size(), &more).code == Failed::None && more > 0;) {
      following = following + more < following ? ~std::uint64_t{0} : following + more;
    }
    if (std::ferror(input->file()) != 0) return Failure{Failed::Read, errno};
  }
  return Failure{.code = Failed::TrailingBytes, .value = following};
}

Failure hzAtEnd(FileHandle file) {
  HzInput input(file);
  return hzAtEnd(&input);
}

HzFrameWalk::HzFrameWalk(FileHandle file, const HzHeader& header)
    : owned_(std::make_unique<HzInput>(file)), input_(owned_.get()), header_(header), remaining_(header.length) {
  // A version-1 file is one stream, however long its text; frames come as long as there is text.
  done_ = header.tree == HzTreeKind::Framed && remaining_ == 0;
}

HzFrameWalk::HzFrameWalk(HzInput* input, const HzHeader& header)
    : input_(input), header_(header), remaining_(header.length) {
  done_ = header.tree == HzTreeKind::Framed && remaining_ == 0;
}

Failure HzFrameWalk::next(HzFrameRecord* record) {
  if (header_.tree == HzTreeKind::Framed) {
    HUFF_FORWARD_IF_FAILED(nextHeader(record));
    if (Failure skipped = input_->skip(record->streamBytes); skipped.failed()) {
      done_ = true;
      return skipped;
    }
    return {};
  }
  *record = HzFrameRecord{};
  record->number = ++number_;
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
  if (const std::optional<std::uint64_t> rest = input_->left()) {
    record->streamBytes = *rest;
  } else {
    std::array<std::uint8_t, 1 << 16> scratch;
    for (std::size_t got; input_->readSome(scratch.data(), scratch.size(), &got).code == Failed::None && got > 0;) {
      record->streamBytes += got;
    }
    if (std::ferror(input_->file()) != 0) return Failure{Failed::Read, errno};
  }
  if (record->streamBytes == 0) return Failure{Failed::CutShort};
  return {};
}

Failure HzFrameWalk::nextHeader(HzFrameRecord* record) {
  *record = HzFrameRecord{};
  record->number = ++number_;
  done_ = true;  // until this frame is sound
  headerRead_ = 0;
  std::uint8_t kind = 0;
  std::uint64_t length = 0;
  std::uint64_t streamBytes = 0;
  HUFF_FORWARD_IF_FAILED(read(&kind, 1));
  HUFF_FORWARD_IF_FAILED(varint(&length));
  const bool interleaved = header_.version == HZ_VERSION_STREAMS;
  if (interleaved) {
    for (std::uint64_t& bits : record->streamBits) HUFF_FORWARD_IF_FAILED(varint(&bits));
  } else {
    HUFF_FORWARD_IF_FAILED(varint(&streamBytes));
  }
  if (length == 0 || length > HZ_FRAME_LIMIT) return frameFault(number_, Refusal::FrameLength);
  if (length > remaining_) return Failure{Failed::LengthMismatch};
  if (interleaved) {
    // A part of m bytes takes m to 255 * m bits.
    for (unsigned k = 0; k < HZ_FRAME_STREAMS; ++k) {
      const std::uint64_t part = interleavedPartStart<HZ_FRAME_STREAMS>(length, k + 1) -
                                 interleavedPartStart<HZ_FRAME_STREAMS>(length, k);
      const std::uint64_t bits = record->streamBits[k];
      if (bits < part || bits > part * FAST_CODE_MAX_BITS) return frameFault(number_, Refusal::FrameStreamSize);
      streamBytes += bits / 8 + (bits % 8 != 0);
    }
  } else if (streamBytes < 2 || streamBytes > streamLimit(length) || length > 8 * (streamBytes - 1)) {
    return frameFault(number_, Refusal::FrameStreamSize);
  }
  record->interleaved = interleaved;
  switch (kind) {
    case static_cast<std::uint8_t>(HzFrameKind::Builtin):
      record->source = HzFrameSource::Builtin;
      lengths_ = hzCodeLengths(mytree_data);
      break;
    case static_cast<std::uint8_t>(HzFrameKind::Own): {
      record->source = HzFrameSource::Own;
      std::vector<std::uint8_t> stored(HZ_LENGTHS_HEAD_BYTES);
      HUFF_FORWARD_IF_FAILED(read(stored.data(), stored.size()));
      stored.resize(stored.size() + hzLengthsRestBytes(std::span(stored).first<HZ_LENGTHS_HEAD_BYTES>()));
      HUFF_FORWARD_IF_FAILED(read(stored.data() + HZ_LENGTHS_HEAD_BYTES, stored.size() - HZ_LENGTHS_HEAD_BYTES));
      if (Failure got = hzGetLengths(stored, &lengths_); got.failed()) {
        got.code = Failed::Frame;
        got.frame = number_;
        return got;
      }
      break;
    }
    case static_cast<std::uint8_t>(HzFrameKind::Previous):
      if (number_ == 1) return frameFault(number_, Refusal::FrameNoTreeBefore);
      record->source = HzFrameSource::Previous;
      break;
    default:
      return frameFault(number_, Refusal::FrameTreeKind);
  }
  record->headerBytes = headerRead_;
  record->textBytes = length;
  record->streamBytes = streamBytes;
  record->lengths = lengths_;
  remaining_ -= length;
  done_ = remaining_ == 0;
  return {};
}

Failure HzFrameWalk::read(std::uint8_t* into, std::size_t count) {
  headerRead_ += count;
  return input_->read(into, count);
}

// At most ten bytes; the tenth holds bit 63 alone, and any higher bit in it
// is a value that 64 bits cannot hold, not one to wrap.
Failure HzFrameWalk::varint(std::uint64_t* value) {
  *value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    std::uint8_t byte = 0;
    HUFF_FORWARD_IF_FAILED(read(&byte, 1));
    const std::uint64_t bits = byte & 0x7F;
    if (shift == 63 && bits > 1) break;
    *value |= bits << shift;
    if ((byte & 0x80) == 0) return {};
  }
  return frameFault(number_, Refusal::FrameLength);
}

Failure hzTreeOf(const HzHeader& header, arrayTree* tree) {
  *tree = mytree_data;
  if (header.tree == HzTreeKind::Named) return Failure{.code = Failed::TreeNeeded, .value = header.treeId};
  if (hzHeaderBytes(header.tree) == HZ_FIXED_BYTES) return {};
  HUFF_FORWARD_IF_FAILED(loadTreeImage(tree, header.treeImage));
  return arrayTreeCheck(tree);
}

Failure hzTakeNamedTree(HzHeader* header, const arrayTree* given) {
  if (header->tree != HzTreeKind::Named) return {};
  if (given == nullptr || hzTreeId(*given) != header->treeId) {
    return Failure{.code = Failed::TreeNeeded, .value = header->treeId};
  }
  header->tree = HzTreeKind::File;
  arrayTreeToImage(given, header->treeImage.data());
  return {};
}

}  // namespace huff
