// The .hz header (see header.h).  Fields are put and taken byte by byte, so
// the layout holds on any host; only the tree image needs a little-endian
// host, as every tree file does.
#include "hz/header.h"

#include <algorithm>

#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "common/endian.h"
#include "hz/crc32.h"
#include "hz/frame.h"
#include "hz/input.h"

namespace huff {

namespace {

// The width written is that of Unsigned, so callers name the type outright: a std::uint64_t of 5
// becomes 05 and seven zero bytes.
template <typename Unsigned>
void putLittleEndian(std::vector<std::uint8_t>* bytes, Unsigned value) {
  unsigned char field[sizeof value];
  storeLittleEndian(field, value);
  bytes->insert(bytes->end(), field, field + sizeof field);
}

// Fitted sets HZ_FLAG_TREE too, giving 0x03, since hzReadHeader refuses HZ_FLAG_FITTED alone.
// HZ_FLAG_VALUES does not follow from the kind, so hzEncodeHeader adds it.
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

// The segments of values after the fixed part: each read as its bytes come,
// and their lengths held to the text's as they are read.
Failure readValues(HzInput* input, HzHeader* header) {
  const Failure unsound{.code = Failed::Values, .refusal = Refusal::ValuesLengths};
  const auto nextByte = [&](std::uint8_t* byte) { return input->read(byte, 1); };
  // hzGetVarint serves the frames as well, so what it reports as Failed::Frame is recast here as a
  // fault of the values; other failures pass unchanged.
  const auto varint = [&](std::uint64_t* value) {
    const Failure read = hzGetVarint(nextByte, 0, value);
    return read.code == Failed::Frame ? unsound : read;
  };
  std::uint64_t count = 0;
  HUFF_FORWARD_IF_FAILED(varint(&count));
  if (count == 0) return unsound;
  std::uint64_t covered = 0;
  // Nothing is reserved for count, which comes from the file: a huge count over a few bytes costs
  // no more memory than the segments truly read.
  for (std::uint64_t k = 0; k < count; ++k) {
    std::uint8_t code = 0;
    HUFF_FORWARD_IF_FAILED(input->read(&code, 1));
    ValueSegment segment;
    if (!hzValuesOfCode(code, &segment.transform)) {
      return Failure{.code = Failed::Values, .refusal = Refusal::ValuesType, .value = code};
    }
    HUFF_FORWARD_IF_FAILED(varint(&segment.length));
    // covered never exceeds the length, so the subtraction cannot wrap, as a sum of lengths could.
    // With length 100 and 60 covered, a segment of 40 passes and one of 41 is refused.
    if (segment.length == 0 || segment.length > header->length - covered) return unsound;
    covered += segment.length;
    header->values.push_back(segment);
  }
  if (covered != header->length) return unsound;
  return {};
}

}  // namespace

// version matters to Framed alone. The sizes are 14 for version 4 (or 0), 18 for versions 2 and 3
// and for Builtin, 22 for Named, and 2584 for Fitted and File.
std::size_t hzHeaderBytes(HzTreeKind tree, std::uint8_t version) {
  switch (tree) {
    case HzTreeKind::Framed:
      return hzFramedVersion(version) == HZ_VERSION_CONTEXT ? HZ_CONTEXT_FIXED_BYTES : HZ_FIXED_BYTES;
    case HzTreeKind::Builtin:
      return HZ_FIXED_BYTES;
    case HzTreeKind::Named:
      return HZ_FIXED_BYTES + HZ_TREE_ID_BYTES;
    case HzTreeKind::Fitted:
    case HzTreeKind::File:
      break;
  }
  return HZ_FIXED_BYTES + TREE_FILE_BYTES;
}

std::size_t hzValuesBytes(std::span<const ValueSegment> values) {
  if (values.empty()) return 0;
  std::size_t bytes = hzVarintBytes(values.size());
  // The 1 is the transform's byte. A single segment of 100 bytes takes 3 in all: count, transform
  // and length, a byte each.
  for (const ValueSegment& segment : values) bytes += 1 + hzVarintBytes(segment.length);
  return bytes;
}

// The segments are counted whatever the tree, while hzEncodeHeader writes them for Framed only, so
// the two agree as long as other kinds keep values empty.
std::size_t hzHeaderBytes(const HzHeader& header) {
  return hzHeaderBytes(header.tree, header.version) + hzValuesBytes(header.values);
}

// The kind fills the low four bits: kind 1, big-endian and with a delta, is 0x01 | 0x10 | 0x20 =
// 0x31.
std::uint8_t hzValuesCode(const ValueTransform& transform) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(transform.type.kind) | (transform.type.bigEndian ? 0x10 : 0) |
                                   (transform.delta ? 0x20 : 0) | (transform.signLast ? 0x40 : 0));
}

bool hzValuesOfCode(std::uint8_t code, ValueTransform* transform) {
  const unsigned kind = code & 0x0F;
  const bool bigEndian = (code & 0x10) != 0;
  const bool signLast = (code & 0x40) != 0;
  // The kind is held to its range before it is cast, so that valueWidth is not asked about a kind
  // there is none of.
  if ((code & 0x80) != 0 || kind >= VALUE_KINDS) return false;
  const ValueType type{static_cast<ValueKind>(kind), bigEndian};
  // A one-byte value has no byte order and takes no moved sign, so those bits are refused with it,
  // as the layout demands.
  if ((bigEndian || signLast) && valueWidth(type) == 1) return false;
  *transform = ValueTransform{type, (code & 0x20) != 0, signLast};
  return true;
}

std::uint32_t hzTreeId(const arrayTree& tree) {
  std::array<std::uint8_t, TREE_FILE_BYTES> image{};
  arrayTreeToImage(&tree, image.data());
  return crc32Update(0, image);
}

std::vector<std::uint8_t> hzEncodeHeader(const HzHeader& header) {
  std::vector<std::uint8_t> bytes(HZ_MAGIC.begin(), HZ_MAGIC.end());
  // Only Framed heeds header.version; a tree of any other kind is written as version 1 whatever
  // that field holds.
  const std::uint8_t version = header.tree == HzTreeKind::Framed ? hzFramedVersion(header.version) : HZ_VERSION;
  bytes.push_back(version);
  const bool values = header.tree == HzTreeKind::Framed && !header.values.empty();
  bytes.push_back(static_cast<std::uint8_t>(flagsOf(header.tree) | (values ? HZ_FLAG_VALUES : 0)));
  putLittleEndian<std::uint64_t>(&bytes, header.length);
  if (version != HZ_VERSION_CONTEXT) putLittleEndian<std::uint32_t>(&bytes, header.crc);
  if (values) {
    hzPutVarint(header.values.size(), &bytes);
    for (const ValueSegment& segment : header.values) {
      bytes.push_back(hzValuesCode(segment.transform));
      hzPutVarint(segment.length, &bytes);
    }
  }
  if (header.tree == HzTreeKind::Named) {
    putLittleEndian<std::uint32_t>(&bytes, header.treeId);
  } else if (header.tree == HzTreeKind::Fitted || header.tree == HzTreeKind::File) {
    bytes.insert(bytes.end(), header.treeImage.begin(), header.treeImage.end());
  }
  return bytes;
}

// version must be HZ_VERSION_SKIPPABLE or more, or hzReadHeader takes the member for one with
// text. contentBytes leaves out these 14 bytes.
std::vector<std::uint8_t> hzEncodeSkippableHeader(std::uint8_t version, std::uint64_t contentBytes) {
  std::vector<std::uint8_t> bytes(HZ_MAGIC.begin(), HZ_MAGIC.end());
  bytes.push_back(version);
  bytes.push_back(0);
  putLittleEndian<std::uint64_t>(&bytes, contentBytes);
  return bytes;
}

Failure hzReadHeader(HzInput* input, HzHeader* header, bool afterMagic, bool* none) {
  if (none != nullptr) *none = false;
  std::array<std::uint8_t, HZ_FIXED_BYTES> fixed{};
  // With the magic in place even when it was read earlier, offsets in fixed are those of the file:
  // 4 version, 5 flags, 6 length, 14 CRC-32.
  std::copy(HZ_MAGIC.begin(), HZ_MAGIC.end(), fixed.begin());
  // The magic alone first: a file that is not an .hz file at all is told so,
  // however short it is.  What was read of it is left for whoever reads on.
  if (!afterMagic) {
    std::size_t got = 0;
    HUFF_FORWARD_IF_FAILED(input->readSome(fixed.data(), HZ_MAGIC.size(), &got));
    if (got < HZ_MAGIC.size() || !std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), fixed.begin())) {
      input->giveBack(std::span<const std::uint8_t>(fixed.data(), got));
      return Failure{Failed::NotHz};
    }
  }
  // The version is read alone because it decides how long the fixed part is.
  HUFF_FORWARD_IF_FAILED(input->read(fixed.data() + HZ_MAGIC.size(), 1));
  while (fixed[4] >= HZ_VERSION_SKIPPABLE) {
    // These 9 bytes are the flags and the 8-byte length; the load below starts at 1 to step over
    // the flags.
    std::array<std::uint8_t, HZ_SKIPPABLE_FIXED_BYTES - 5> rest{};
    HUFF_FORWARD_IF_FAILED(input->read(rest.data(), rest.size()));
    HUFF_FORWARD_IF_FAILED(input->skip(loadLittleEndian<std::uint64_t>(rest.data() + 1)));
    bool another = false;
    // hzAtEnd takes the next member's magic as it finds it, so the loop goes on with the version
    // byte.
    if (const Failure after = hzAtEnd(input, &another); after.failed() || !another) {
      // A caller that gave no none needs a member, so a plain end is CutShort. With none given it
      // is set even when hzAtEnd failed, so the result must be looked at too.
      if (none == nullptr) return after.failed() ? after : Failure{Failed::CutShort};
      *none = true;
      return after;
    }
    HUFF_FORWARD_IF_FAILED(input->read(fixed.data() + HZ_MAGIC.size(), 1));
  }
  if (fixed[4] < HZ_VERSION || fixed[4] > HZ_VERSION_CONTEXT)
    return Failure{.code = Failed::Version, .value = fixed[4]};
  const std::size_t fixedBytes = fixed[4] == HZ_VERSION_CONTEXT ? HZ_CONTEXT_FIXED_BYTES : HZ_FIXED_BYTES;
  HUFF_FORWARD_IF_FAILED(input->read(fixed.data() + 5, fixedBytes - 5));

  const Failure unknownFlags{.code = Failed::Flags, .value = fixed[5]};
  const std::uint8_t flags = fixed[5];
  // A header may be used again for the next member, and readValues appends, so old segments must
  // go first.
  header->version = 0;
  header->values.clear();
  const bool values = (fixed[4] == HZ_VERSION_STREAMS || fixed[4] == HZ_VERSION_CONTEXT) && flags == HZ_FLAG_VALUES;
  if (fixed[4] != HZ_VERSION) {
    if (flags != 0 && !values) return unknownFlags;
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
  header->crc = fixedBytes == HZ_FIXED_BYTES ? loadLittleEndian<std::uint32_t>(fixed.data() + 14) : 0;
  if (values) return readValues(input, header);
  if (header->tree == HzTreeKind::Framed || header->tree == HzTreeKind::Builtin) return {};
  if (header->tree == HzTreeKind::Named) {
    std::array<std::uint8_t, HZ_TREE_ID_BYTES> id{};
    HUFF_FORWARD_IF_FAILED(input->read(id.data(), id.size()));
    header->treeId = loadLittleEndian<std::uint32_t>(id.data());
    return {};
  }
  // The image is taken as it comes; hzTreeOf is what checks it.
  return input->read(header->treeImage.data(), header->treeImage.size());
}

Failure hzTreeOf(const HzHeader& header, arrayTree* tree) {
  *tree = mytree_data;
  if (header.tree == HzTreeKind::Named) return Failure{.code = Failed::TreeNeeded, .value = header.treeId};
  if (header.tree == HzTreeKind::Framed || header.tree == HzTreeKind::Builtin) return {};
  HUFF_FORWARD_IF_FAILED(arrayTreeLoadImage(tree, header.treeImage));
  return arrayTreeCheck(tree);
}

Failure hzTakeNamedTree(HzHeader* header, const arrayTree* given) {
  if (header->tree != HzTreeKind::Named) return {};
  if (given == nullptr || hzTreeId(*given) != header->treeId) {
    return Failure{.code = Failed::TreeNeeded, .value = header->treeId};
  }
  // As File the header passes through hzTreeOf like one that carried its tree.
  // hzHeaderBytes(*header) then gives 2584, not the 22 bytes a Named header takes in the file.
  header->tree = HzTreeKind::File;
  arrayTreeToImage(given, header->treeImage.data());
  return {};
}

}  // namespace huff
