// Another project using the installed modules under the library face: the
// built-in tree's code for 't' and a tree built from counts, all in namespace huff.
#include <cstdio>
#include <cstring>

#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "huffman/build.h"

int main() {
  static huff::CodeTable table{};
  huff::arrayTreeMakeCodes(&huff::mytree_data, huff::arrayTreeTop(&huff::mytree_data), &table, "");
  if (std::strcmp(table['t'].data(), "0101") != 0) {
    std::puts("wrong code for t");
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
