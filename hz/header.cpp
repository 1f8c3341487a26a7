// The .hz header (see header.h).  Fields are put and taken byte by byte, so
// the layout holds on any host; only the tree image needs a little-endian
// host, as every tree file does.
#include "hz/header.h"

#include <algorithm>

#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "common/endian.h"
#include "hz/crc32.h"
#include "hz/input.h"

namespace huff {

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
  HUFF_FORWARD_IF_FAILED(input->read(fixed.data() + HZ_MAGIC.size(), 1));
  while (fixed[4] >= HZ_VERSION_SKIPPABLE) {
    std::array<std::uint8_t, HZ_SKIPPABLE_FIXED_BYTES - 5> rest{};
    HUFF_FORWARD_IF_FAILED(input->read(rest.data(), rest.size()));
    HUFF_FORWARD_IF_FAILED(input->skip(loadLittleEndian<std::uint64_t>(rest.data() + 1)));
    bool another = false;
    if (const Failure after = hzAtEnd(input, &another); after.failed() || !another) {
      if (none == nullptr) return after.failed() ? after : Failure{Failed::CutShort};
      *none = true;
      return after;
    }
    HUFF_FORWARD_IF_FAILED(input->read(fixed.data() + HZ_MAGIC.size(), 1));
  }
  if (fixed[4] < HZ_VERSION || fixed[4] > HZ_VERSION_STREAMS)
    return Failure{.code = Failed::Version, .value = fixed[4]};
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

Failure hzTreeOf(const HzHeader& header, arrayTree* tree) {
  *tree = mytree_data;
  if (header.tree == HzTreeKind::Named) return Failure{.code = Failed::TreeNeeded, .value = header.treeId};
  if (hzHeaderBytes(header.tree) == HZ_FIXED_BYTES) return {};
  HUFF_FORWARD_IF_FAILED(arrayTreeLoadImage(tree, header.treeImage));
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
