// What a Tree holds: the array tree and the coding tables made from it once,
// shared by every copy of the Tree.
#pragma once

#include <memory>

#include "arraytree/arraytree.h"
#include "arraytree/fastcode.h"

namespace huff::detail {

struct CodingTables {
  arrayTree tree;  // has passed arrayTreeCheck
  FastEncoder encoder;
  FastDecoder decoder;
  unsigned shortestCode;  // in bits, over the bytes that have a leaf
  unsigned longestCode;
};

// tree must have passed arrayTreeCheck.
std::shared_ptr<const CodingTables> makeCodingTables(const arrayTree& tree);

}  // namespace huff::detail
