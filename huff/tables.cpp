// Building a Tree's coding tables (see tables.h): the only place where the
// kernels' tables are made, so that a Tree pays for them once and every
// message coded with it pays nothing.
#include "huff/tables.h"

namespace huff::detail {

std::shared_ptr<const CodingTables> makeCodingTables(const arrayTree& tree) {
  auto tables = std::make_shared<CodingTables>();
  tables->tree = tree;
  fastEncoderInit(&tables->encoder, &tables->tree);
  fastDecoderInit(&tables->decoder, &tables->tree);
  unsigned shortest = FAST_CODE_MAX_BITS;
  unsigned longest = 1;
  for (const FastCodeWord& code : tables->encoder.codes) {
    if (code.length == 0) continue;
    if (code.length < shortest) shortest = code.length;
    if (code.length > longest) longest = code.length;
  }
  tables->shortestCode = shortest;
  tables->longestCode = longest;
  return tables;
}

}  // namespace huff::detail
