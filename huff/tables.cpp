// Building a Tree's coding tables (see tables.h): the only place where the
// kernels' tables are made, so that a Tree pays for them once and every
// message coded with it pays nothing.
#include "huff/tables.h"

#include <cstddef>

#include "arraytree/treewalk.h"

namespace huff::detail {

static int leafCount(const arrayTree& tree) {
  int leaves = 0;
  arrayTreeForEachLeaf(tree, tree.topNode, [&](const ArrayTreePathNode&) { ++leaves; });
  return leaves;
}

static unsigned allRightLength(const arrayTree& tree) {
  unsigned length = 0;
  for (std::int16_t node = tree.topNode; arrayTreeIsLeaf(&tree, node) == 0; node = tree.arrayTree[node].Right) ++length;
  return length;
}

std::shared_ptr<const CodingTables> makeCodingTables(const arrayTree& tree, const std::string& fileName) {
  auto tables = std::make_shared<CodingTables>();
  tables->tree = tree;
  tables->fileName = fileName;
  fastEncoderInit(&tables->encoder, &tables->tree);
  fastDecoderInit(&tables->decoder, &tables->tree);
  unsigned shortest = FAST_CODE_MAX_BITS;
  unsigned longest = 1;
  int coded = 0;
  for (const FastCodeWord& code : tables->encoder.codes) {
    if (code.length == 0) continue;
    ++coded;
    if (code.length < shortest) shortest = code.length;
    if (code.length > longest) longest = code.length;
  }
  tables->shortestCode = shortest;
  tables->longestCode = longest;
  tables->allRightCode = leafCount(tables->tree) == coded ? allRightLength(tables->tree) : 0;
  return tables;
}

}  // namespace huff::detail
