// The tree of an .hz file (see treechoice.h).  Sizes are those of the whole
// file, header included, so that a small or evenly mixed text, which a fitted
// tree's header outweighs, takes the built-in tree.
#include "hz/treechoice.h"

#include <cstdint>

#include "codec/mytree.h"
#include "hz/trees.h"

namespace huff {

namespace {

std::uint64_t builtinFileBytes(const HzTextScan& scan) {
  return hzHeaderBytes(HzTreeKind::Builtin) + hzStreamBytes(scan.counts, hzCodeLengths(mytree_data));
}

// For an empty text, where frames have nothing to gain, the built-in tree also
// keeps the version-1 bytes.
HzTreeChoice framesOrBuiltin(const HzTextScan& scan) {
  const std::uint64_t framedBytes = hzHeaderBytes(HzTreeKind::Framed) + scan.frameBytes;
  if (scan.length == 0 || builtinFileBytes(scan) <= framedBytes) return {HzTreeKind::Builtin, mytree_data};
  return {HzTreeKind::Framed, {}};
}

HzTreeChoice fittedOrBuiltin(const HzTextScan& scan) {
  HzTreeChoice fitted{HzTreeKind::Fitted, {}};
  hzFitTree(scan.counts, &fitted.tree);
  const std::uint64_t fittedBytes =
      hzHeaderBytes(HzTreeKind::Fitted) + hzStreamBytes(scan.counts, hzCodeLengths(fitted.tree));
  if (builtinFileBytes(scan) <= fittedBytes) return {HzTreeKind::Builtin, mytree_data};
  return fitted;
}

}  // namespace

HzTreeChoice hzChooseTree(const HzTextScan& scan, HzTreeRequest request, const arrayTree& fileTree) {
  switch (request) {
    case HzTreeRequest::Builtin:
      return {HzTreeKind::Builtin, mytree_data};
    case HzTreeRequest::File:
      return {HzTreeKind::File, fileTree};
    case HzTreeRequest::Frames:
      return framesOrBuiltin(scan);
    case HzTreeRequest::OneFitted:
      break;
  }
  return fittedOrBuiltin(scan);
}

}  // namespace huff
