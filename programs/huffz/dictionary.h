// Files that name their tree: packed with --tree (or -D), they carry the
// tree's identifier in place of its 2566 bytes, so many small files packed
// with one tree, a dictionary, cost a few bytes each, and they expand only
// where that tree is given again.
#pragma once

#include <string>

#include "hz/format.h"
#include "programs/huffz/report.h"

namespace huff {

// A header that names its tree gets the tree of --tree in its place, once
// that tree is the one it names; otherwise it is reported (status 1: which
// tree it needs, and which one was given) and false comes back.  Any other
// header is left as it is.
bool takeNamedTree(HuffzRun* run, const std::string& shown, HzHeader* header);
// The tree of --tree for the members that name theirs, or null without one.
const arrayTree* namedTreeOf(const HuffzRun& run);

}  // namespace huff
