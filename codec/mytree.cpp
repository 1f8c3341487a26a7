// The built-in tree.  Its data lives in codec/mytree_data.inc, which holds
// exactly the text that the tree-as-source dump (dumpTreeAsCode)
// prints: the BEGIN comment, the declaration "arrayTree mytree_data = {...};"
// and the END comment, byte for byte.  Keeping the file in that form means a
// new built-in tree is made by generating a tree file and putting the dump in
// place of the .inc, with no hand editing (docs/builtin-tree.md), and a test
// can compare the file with the dump of the compiled record.
//
// The dump's declaration is neither const nor constexpr, so it is included
// inside a constexpr function whose local variable it declares; the function
// returns a copy, which makes the record a compile-time constant.  The exported
// object is constant-initialized from it (no start-up code, no order-of-
// initialization issue for other translation units).
//
// Whatever tree the file holds is checked here, when it is compiled, for what
// the rest of the program relies on: it passes the check that every loaded
// tree passes (links in range, each node reached once, a root that is not a
// leaf), so the coders may take it as they take a checked tree file; and every
// byte value has a leaf, since huff and the built-in tree of huffz must code
// any text, and huffz prices the built-in tree against a fitted one on the
// text's counts alone.  Its shape and numbering are not checked: any such tree
// serves.
#include "codec/mytree.h"

#include <array>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"

namespace huff {

namespace {

// The dump gives the 512 triples and the two members as one flat list, relying
// on brace elision; clang's -Wmissing-braces would flag every element.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-braces"
constexpr arrayTree builtinTree() {
#include "codec/mytree_data.inc"
  return mytree_data;
}
#pragma GCC diagnostic pop

constexpr arrayTree mytree_data_value = builtinTree();

// The first byte value without a leaf, or 256.
constexpr int firstByteWithoutALeaf(const arrayTree& tree) {
  std::array<bool, 256> present{};
  arrayTreeLeafSymbols(&tree, &present);
  int byte = 0;
  while (byte < 256 && present[byte]) ++byte;
  return byte;
}

constexpr Failure builtinFault = arrayTreeCheck(&mytree_data_value);

// Instantiated with what is wrong, so that a failed check names the refusal
// and the node (or the byte) in the compiler's message.
template <Refusal refusal, int node>
constexpr bool passesTheTreeCheck() {
  static_assert(refusal == Refusal::None,
                "codec/mytree_data.inc holds an unsound tree: the compiler's note on passesTheTreeCheck<kind, node> "
                "names the fault and the node");
  return true;
}
template <int byte>
constexpr bool hasALeafForEveryByte() {
  static_assert(byte == 256,
                "the tree of codec/mytree_data.inc has no leaf for some byte value: the compiler's note on "
                "hasALeafForEveryByte<byte> names the first");
  return true;
}

static_assert(passesTheTreeCheck<builtinFault.refusal, builtinFault.node>());
static_assert(hasALeafForEveryByte<firstByteWithoutALeaf(mytree_data_value)>());

}  // namespace

extern constinit const arrayTree mytree_data = mytree_data_value;

bool isBuiltinTree(const arrayTree& tree) noexcept {
  if (tree.topNode != mytree_data.topNode) return false;
  for (std::size_t node = 0; node < TREE_NODES; ++node) {
    const arrayTreeNode& mine = mytree_data.arrayTree[node];
    const arrayTreeNode& theirs = tree.arrayTree[node];
    if (mine.Left != theirs.Left || mine.Node != theirs.Node || mine.Right != theirs.Right) return false;
  }
  return true;
}

namespace {

Failure checked(const arrayTree* tree, const Failure& loaded) {
  HUFF_FORWARD_IF_FAILED(loaded);
  return arrayTreeCheck(tree);
}

}  // namespace

Failure arrayTreeLoadUsable(arrayTree* tree, const char* name) {
  *tree = mytree_data;
  return checked(tree, arrayTreeLoadFile(tree, name));
}

Failure arrayTreeLoadUsableOpened(arrayTree* tree, FileHandle file) {
  *tree = mytree_data;
  return checked(tree, arrayTreeLoadOpened(tree, file));
}

Failure arrayTreeLoadUsableImage(arrayTree* tree, std::span<const unsigned char> image) {
  *tree = mytree_data;
  return checked(tree, arrayTreeLoadImage(tree, image));
}

}  // namespace huff
