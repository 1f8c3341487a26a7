// Building a Tree's coding tables (see tables.h): the only place where the
// kernels' tables are made, so that a Tree pays for them once and every
// message coded with it pays nothing.
#include "huff/tables.h"

#include <array>
#include <cstddef>

namespace huff::detail {

static int leafCount(const arrayTree& tree) {
  std::array<std::int16_t, TREE_NODES> pending;
  std::size_t depth = 0;
  pending[depth++] = tree.topNode;
  int leaves = 0;
  while (depth > 0) {
    const std::int16_t node = pending[--depth];
    if (arrayTreeIsLeaf(&tree, node) == 1) {
      ++leaves;
      continue;
    }
    pending[depth++] = tree.arrayTree[node].Left;
    pending[depth++] = tree.arrayTree[node].Right;
  }
  return leaves;
}

static unsigned allRightLength(const arrayTree& tree) {
  unsigned length = 0;
  for (std::int16_t node = tree.topNode; arrayTreeIsLeaf(&tree, node) == 0; node = tree.arrayTree[node].Right) ++length;
  return length;
}

std::shared_ptr<const CodingTables> makeCodingTables(const arrayTree& tree) {
  auto tables = std::make_shared<CodingTables>();
  tables->tree = tree;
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
