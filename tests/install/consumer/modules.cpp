// Another project using the installed modules under the library face: the
// built-in tree and a tree built from counts, all in namespace huff.
#include <cstdio>
#include <cstring>

#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "huffman/build.h"

int main() {
  // Whatever tree the installed build has compiled in, it is sound and codes 't'.
  static huff::CodeTable table{};
  huff::arrayTreeMakeCodes(&huff::mytree_data, huff::arrayTreeTop(&huff::mytree_data), &table, "");
  if (!huff::arrayTreeCheck(&huff::mytree_data).empty() || std::strlen(table['t'].data()) == 0) {
    std::puts("no code for t in the built-in tree");
    return 1;
  }
  huff::FrequencyTable counts{};
  counts['a'] = 3;
  counts['b'] = 1;
  huff::arrayTree tree{};
  huff::arrayTreeInit(&tree);
  huff::huffmanToArrayTree(huff::huffmanBuild(&counts), &tree);
  if (!huff::arrayTreeCheck(&tree).empty() || tree.firstFreeNode != 511) {
    std::puts("bad generated tree");
    return 1;
  }
  std::puts("modules ok");
  return 0;
}
