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

// All of count bytes, or Read or CutShort.
Failure readExactly(FileHandle file, std::uint8_t* into, std::size_t count) {
  const std::size_t got = std::fread(into, 1, count, file);
  if (got == count) return {};
  if (std::ferror(file) != 0) return Failure{Failed::Read, errno};
  return Failure{Failed::CutShort};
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

Failure hzReadHeader(FileHandle file, HzHeader* header) {
  std::array<std::uint8_t, HZ_FIXED_BYTES> fixed{};
  // The magic alone first: a file that is not an .hz file at all is told so,
  // however short it is.
  const std::size_t got = std::fread(fixed.data(), 1, HZ_MAGIC.size(), file);
  if (got < HZ_MAGIC.size() && std::ferror(file) != 0) return Failure{Failed::Read, errno};
  if (got < HZ_MAGIC.size() || !std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), fixed.begin())) {
    return Failure{Failed::NotHz};
  }
  HUFF_FORWARD_IF_FAILED(readExactly(file, fixed.data() + HZ_MAGIC.size(), 1));
  if (fixed[4] != HZ_VERSION && fixed[4] != HZ_VERSION_FRAMES) return Failure{.code = Failed::Version, .value = fixed[4]};
  HUFF_FORWARD_IF_FAILED(readExactly(file, fixed.data() + 5, HZ_FIXED_BYTES - 5));

  const Failure unknownFlags{.code = Failed::Flags, .value = fixed[5]};
  const std::uint8_t flags = fixed[5];
  if (fixed[4] == HZ_VERSION_FRAMES) {
    if (flags != 0) return unknownFlags;
    header->tree = HzTreeKind::Framed;
  } else if (flags == 0) {
    header->tree = HzTreeKind::Builtin;
  } else if (flags == HZ_FLAG_TREE) {
    header->tree = HzTreeKind::File;
  } else if (flags == (HZ_FLAG_TREE | HZ_FLAG_FITTED)) {
    header->tree = HzTreeKind::Fitted;
  } else {
    return unknownFlags;
  }
  header->length = loadLittleEndian<std::uint64_t>(fixed.data() + 6);
  header->crc = loadLittleEndian<std::uint32_t>(fixed.data() + 14);
  if (hzHeaderBytes(header->tree) == HZ_FIXED_BYTES) return {};
  return readExactly(file, header->treeImage.data(), header->treeImage.size());
}

Failure hzAtEnd(FileHandle file) {
  if (std::fgetc(file) == EOF) {
    if (std::ferror(file) != 0) return Failure{Failed::Read, errno};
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
    if (std::ferror(file) != 0) return Failure{Failed::Read, errno};
  }
  return Failure{.code = Failed::TrailingBytes, .value = following};
}

Failure hzTreeOf(const HzHeader& header, arrayTree* tree) {
  *tree = mytree_data;
  if (hzHeaderBytes(header.tree) == HZ_FIXED_BYTES) return {};
  HUFF_FORWARD_IF_FAILED(loadTreeImage(tree, header.treeImage));
  return arrayTreeCheck(tree);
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
  value = failure.code == Failed::NoCode  ? static_cast<std::uint64_t>(failure.symbol)
          : failure.code == Failed::Frame ? failure.frame
                                          : failure.value;
}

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
