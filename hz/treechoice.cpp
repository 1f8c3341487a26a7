// The tree of an .hz file (see treechoice.h).  Sizes are those of the whole
// file, header included, so that a small or evenly mixed text, which a fitted
// tree's header outweighs, takes the built-in tree.
#include "hz/treechoice.h"

#include <cstdint>

#include "codec/mytree.h"
#include "huffman/fittree.h"
#include "files/packedstream.h"
#include "hz/frame.h"

namespace huff {

namespace {

std::uint64_t builtinFileBytes(const HzTextScan& scan) {
  return hzHeaderBytes(HzTreeKind::Builtin) + packedStreamBytes(codeLengthsBits(scan.counts, hzBuiltinLengths()));
}

// For an empty text, where frames have nothing to gain, the built-in tree also
// keeps the version-1 bytes.  Values need frames (and their counts are of
// the values transformed, which one stream would not code).
HzTreeChoice framesOrBuiltin(const HzTextScan& scan) {
  if (hzScanHasValues(scan)) return {HzTreeKind::Framed, {}};
  const std::uint64_t framedBytes = hzHeaderBytes(HzTreeKind::Framed) + scan.frameBytes;
  if (scan.length == 0 || builtinFileBytes(scan) <= framedBytes) return {HzTreeKind::Builtin, mytree_data};
  return {HzTreeKind::Framed, {}};
}

Failure fittedOrBuiltin(const HzTextScan& scan, HzTreeChoice* choice) {
  HzTreeChoice fitted{HzTreeKind::Fitted, {}};
  HUFF_FORWARD_IF_FAILED(fitArrayTree(scan.counts, &fitted.tree));
  const std::uint64_t fittedBytes = hzHeaderBytes(HzTreeKind::Fitted) +
                                    packedStreamBytes(codeLengthsBits(scan.counts, codeLengthsOfTree(fitted.tree)));
  *choice = builtinFileBytes(scan) <= fittedBytes ? HzTreeChoice{HzTreeKind::Builtin, mytree_data} : fitted;
  return {};
}

}  // namespace

Failure hzChooseTree(const HzTextScan& scan, HzTreeKind asked, const arrayTree& fileTree, HzTreeChoice* choice) {
  switch (asked) {
    case HzTreeKind::Builtin:
      *choice = {HzTreeKind::Builtin, mytree_data};
      return {};
    case HzTreeKind::Named:
    case HzTreeKind::File:
      *choice = {asked, fileTree};
      return {};
    case HzTreeKind::Framed:
      *choice = framesOrBuiltin(scan);
      return {};
    case HzTreeKind::Fitted:
      break;
  }
  return fittedOrBuiltin(scan, choice);
}

}  // namespace huff
