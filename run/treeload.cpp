// Tree-file loading over the built-in tree (see treeload.h).  The load itself
// is the array tree's own; this file adds the built-in starting point and the
// check.
#include "run/treeload.h"

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "codec/mytree.h"

namespace huff {

static Failure checked(const arrayTree* tree, const Failure& loaded) {
  HUFF_FORWARD_IF_FAILED(loaded);
  return arrayTreeCheck(tree);
}

Failure loadRunTree(arrayTree* tree, const char* name) {
  *tree = mytree_data;
  return checked(tree, loadTreeFile(tree, name));
}

Failure loadRunTreeStream(arrayTree* tree, FileHandle file) {
  *tree = mytree_data;
  return checked(tree, loadTreeOpened(tree, file));
}

Failure loadRunTreeImage(arrayTree* tree, std::span<const unsigned char> image) {
  *tree = mytree_data;
  return checked(tree, loadTreeImage(tree, image));
}

}  // namespace huff
