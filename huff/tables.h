// What a Tree holds: the array tree and the coding tables made from it once,
// shared by every copy of the Tree.
#pragma once

#include <memory>
#include <string>

#include "arraytree/arraytree.h"
#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "huff/huff.h"

namespace huff::detail {

struct CodingTables {
  arrayTree tree;  // has passed arrayTreeCheck
  FastEncoder encoder;
  FastDecoder decoder;
  unsigned shortestCode;  // in bits, over the bytes that have a leaf
  unsigned longestCode;
  // The length of the code of all 1 bits (the leaf at the end of the Right
  // links), when no byte stands at two leaves, so that the code length of a
  // decoded byte tells where its code began; else 0.
  unsigned allRightCode;
  // The tree file it was loaded from, which the words of a failure name;
  // empty for a tree made otherwise.
  std::string fileName;
};

// tree must have passed arrayTreeCheck.
std::shared_ptr<const CodingTables> makeCodingTables(const arrayTree& tree, const std::string& fileName = {});

// What the library's own code sees of a Tree.
struct TreeAccess {
  static const CodingTables& tables(const Tree& tree) noexcept { return *tree.tables_; }
  static Tree made(std::shared_ptr<const CodingTables> tables) noexcept { return Tree(std::move(tables)); }
};

}  // namespace huff::detail
