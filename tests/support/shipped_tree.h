// The built-in tree as this project ships it, for the tests that pin its codes.
//
// codec/mytree_data.inc may hold another tree in a build of one's own
// (docs/builtin-tree.md); shipped_tree.inc is a copy of the file as shipped
// (CI checks that the two are the same in the repository).  Facts of the
// shipped tree are checked on this copy in every build.  Tests whose expected
// bytes come from the shipped tree but that make them through the built-in
// one (the programs with no tree file, Tree::builtin(), files of huffz made
// with the built-in tree) begin with SKIP_UNLESS_SHIPPED_BUILTIN_TREE(), which
// skips them, with the reason, in a build that compiles in another tree.
// (The macro is GoogleTest's GTEST_SKIP; this header leaves GoogleTest out, so
// that the benchmarks, which share the support library, need none.)
#pragma once

#include <string>

#include "arraytree/arraytree.h"

namespace testsupport {

const huff::arrayTree& shippedTree();

// Whether this build's built-in tree is the shipped one, node for node.
bool builtinTreeIsShipped();

// A text too short to pay for any tree but the built-in one, whichever tree
// that is: four of the byte it codes shortest (in 8 bits at most, as a tree
// with a leaf for every byte has one that short).
std::string builtinTinyText();

}  // namespace testsupport

#define SKIP_UNLESS_SHIPPED_BUILTIN_TREE()                                                              \
  do {                                                                                                  \
    if (!testsupport::builtinTreeIsShipped())                                                           \
      GTEST_SKIP() << "the built-in tree of this build is not the shipped one (codec/mytree_data.inc "  \
                      "differs from tests/support/shipped_tree.inc), and this test expects the shipped " \
                      "tree's codes";                                                                   \
  } while (false)
