// The .hz header (see format.h).  Fields are put and taken byte by byte, so the
// layout holds on any host; only the tree image needs a little-endian host, as
// every tree file does.
#include "hz/format.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "files/endian.h"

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
  }
  return 0;
}

// All of count bytes, or a Read or CutShort fault.
HzResult readExactly(FileHandle file, std::uint8_t* into, std::size_t count) {
  const std::size_t got = std::fread(into, 1, count, file);
  if (got == count) return {};
  if (std::ferror(file) != 0) return HzResult{HzFault::Read, errno};
  return HzResult{HzFault::CutShort};
}

}  // namespace

std::size_t hzHeaderBytes(HzTreeKind tree) {
  return HZ_FIXED_BYTES + (tree == HzTreeKind::Builtin || tree == HzTreeKind::Framed ? 0 : TREE_FILE_BYTES);
}

std::vector<std::uint8_t> hzEncodeHeader(const HzHeader& header) {
  std::vector<std::uint8_t> bytes(HZ_MAGIC.begin(), HZ_MAGIC.end());
  bytes.push_back(header.tree == HzTreeKind::Framed ? HZ_VERSION_FRAMES : HZ_VERSION);
  bytes.push_back(flagsOf(header.tree));
  putLittleEndian<std::uint64_t>(&bytes, header.length);
  putLittleEndian<std::uint32_t>(&bytes, header.crc);
  if (hzHeaderBytes(header.tree) > HZ_FIXED_BYTES) bytes.insert(bytes.end(), header.treeImage.begin(), header.treeImage.end());
  return bytes;
}

HzResult hzReadHeader(FileHandle file, HzHeader* header) {
  std::array<std::uint8_t, HZ_FIXED_BYTES> fixed{};
  // The magic alone first: a file that is not an .hz file at all is told so,
  // however short it is.
  const std::size_t got = std::fread(fixed.data(), 1, HZ_MAGIC.size(), file);
  if (got < HZ_MAGIC.size() && std::ferror(file) != 0) return HzResult{HzFault::Read, errno};
  if (got < HZ_MAGIC.size() || !std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), fixed.begin())) {
    return HzResult{HzFault::NotHz};
  }
  HzResult read = readExactly(file, fixed.data() + HZ_MAGIC.size(), 1);
  if (!read.ok()) return read;
  if (fixed[4] != HZ_VERSION && fixed[4] != HZ_VERSION_FRAMES) return HzResult{HzFault::Version, 0, fixed[4]};
  read = readExactly(file, fixed.data() + 5, HZ_FIXED_BYTES - 5);
  if (!read.ok()) return read;

  const std::uint8_t flags = fixed[5];
  if (fixed[4] == HZ_VERSION_FRAMES) {
    if (flags != 0) return HzResult{HzFault::Flags, 0, flags};
    header->tree = HzTreeKind::Framed;
  } else if (flags == 0) {
    header->tree = HzTreeKind::Builtin;
  } else if (flags == HZ_FLAG_TREE) {
    header->tree = HzTreeKind::File;
  } else if (flags == (HZ_FLAG_TREE | HZ_FLAG_FITTED)) {
    header->tree = HzTreeKind::Fitted;
  } else {
    return HzResult{HzFault::Flags, 0, flags};
  }
  header->length = loadLittleEndian<std::uint64_t>(fixed.data() + 6);
  header->crc = loadLittleEndian<std::uint32_t>(fixed.data() + 14);
  if (hzHeaderBytes(header->tree) == HZ_FIXED_BYTES) return {};
  return readExactly(file, header->treeImage.data(), header->treeImage.size());
}

HzResult hzAtEnd(FileHandle file) {
  if (std::fgetc(file) == EOF) {
    if (std::ferror(file) != 0) return HzResult{HzFault::Read, errno};
    return {};
  }
  std::uint64_t following = 1;
  struct stat status {};
  const off_t at = ftello(file);
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size >= at) {
    following += static_cast<std::uint64_t>(status.st_size - at);
  } else {
    std::array<std::uint8_t, 1 << 16> scratch;
    for (std::size_t got; (got = std::fread(scratch.data(), 1, scratch.size(), file)) > 0;) {
      following = following + got < following ? ~std::uint64_t{0} : following + got;
    }
    if (std::ferror(file) != 0) return HzResult{HzFault::Read, errno};
  }
  return HzResult{HzFault::Trailing, 0, following};
}

HzResult hzTreeOf(const HzHeader& header, arrayTree* tree) {
  *tree = mytree_data;
  if (hzHeaderBytes(header.tree) == HZ_FIXED_BYTES) return {};
  if (arrayTreeFromImage(tree, header.treeImage.data(), TREE_FILE_BYTES) != 1) {
    return HzResult{HzFault::Tree, 0, 0, byteOrder() == 'l' ? "its node count is above 512" : "tree images need a little-endian host"};
  }
  if (std::string fault = arrayTreeCheck(tree); !fault.empty()) return HzResult{HzFault::Tree, 0, 0, std::move(fault)};
  return {};
}

}  // namespace huff
