// Packing (see compress.h).  The header needs the length and the CRC-32 before
// the stream, so they come from the counting pass; a text that changes between
// that pass and the coding would make an .hz file that never checks, so the
// length and the CRC-32 are taken again of the very bytes the engine codes,
// and any difference fails the run.
#include "hz/compress.h"

#include <cerrno>
#include <cstdio>

#include "codec/fastengine.h"
#include "hz/crc32.h"
#include "hz/trees.h"

namespace huff {

namespace {

struct CodedText {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
};

void takeCoded(void* context, std::span<const std::uint8_t> text) {
  auto* coded = static_cast<CodedText*>(context);
  coded->length += text.size();
  coded->crc = crc32Update(coded->crc, text);
}

// The first byte of the text that the tree has no code for, or -1.
int firstByteWithoutCode(const HzTextScan& scan, const CodeLengths& lengths) {
  for (int byte = 0; byte < 256; ++byte) {
    if (scan.counts[byte] > 0 && lengths[byte] == 0) return byte;
  }
  return -1;
}

}  // namespace

Failure hzCompress(FileHandle text, const HzTextScan& scan, HzTreeKind kind, const arrayTree& tree, FileHandle out,
                    WorkCrew& crew, const CodecProgress* progress, std::uint64_t* packedBytes) {
  const CodeLengths lengths = hzCodeLengths(tree);
  if (const int missing = firstByteWithoutCode(scan, lengths); missing >= 0) {
    return Failure{.code = Failed::NoCode, .symbol = missing};
  }
  HzHeader header;
  header.tree = kind;
  header.length = scan.length;
  header.crc = scan.crc;
  if (kind == HzTreeKind::Named) {
    header.treeId = hzTreeId(tree);
  } else if (kind != HzTreeKind::Builtin) {
    arrayTreeToImage(&tree, header.treeImage.data());
  }
  const std::vector<std::uint8_t> headerBytes = hzEncodeHeader(header);
  if (std::fwrite(headerBytes.data(), 1, headerBytes.size(), out) != headerBytes.size()) {
    return Failure{Failed::Write, errno};
  }

  CodedText coded;
  const CodecTextSeen seen{takeCoded, &coded};
  const Failure outcome = fastCompressTuned(&tree, text, out, progress, fastTuningFor(&crew), &seen);
  switch (outcome.code) {
    case Failed::None:
      break;
    case Failed::TextOpen:
    case Failed::TextRead:
      return Failure{Failed::Read, outcome.error};
    case Failed::NoCode:
      return Failure{Failed::Changed};
    default:
      return Failure{Failed::Write, outcome.error};
  }
  if (coded.length != scan.length || coded.crc != scan.crc) return Failure{Failed::Changed};
  *packedBytes = headerBytes.size() + hzStreamBytes(scan.counts, lengths);
  return {};
}

}  // namespace huff
