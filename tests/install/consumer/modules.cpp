// Another project using the installed modules under the library face: the
// built-in tree's code for 't' and a tree built from counts.
#include <cstdio>
#include <cstring>

#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "huffman/build.h"

int main() {
  static CodeTable table{};
  arrayTreeMakeCodes(&mytree_data, arrayTreeTop(&mytree_data), &table, "");
  if (std::strcmp(table['t'].data(), "0101") != 0) {
    std::puts("wrong code for t");
    return 1;
  }
  FrequencyTable counts{};
  counts['a'] = 3;
  counts['b'] = 1;
  arrayTree tree{};
  arrayTreeInit(&tree);
  huffmanToArrayTree(huffmanBuild(&counts), &tree);
  if (arrayTreeCheck(&tree) != nullptr || tree.firstFreeNode != 511) {
    std::puts("bad generated tree");
    return 1;
  }
  std::puts("modules ok");
  return 0;
}
