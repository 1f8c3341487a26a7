// huff: compress, expand, or generate a tree and compress.
//
//   huff [TEXT [PACKED [TREE [MODE]]]]
//
// The work runs on a thread with a large stack of its own (bigstack.h).
#include <cstdio>
#include <cstring>

#include "programs/common/bigstack.h"
#include "programs/common/threads.h"
#include "programs/huff/cli.h"

static const char usage[] =
    "usage: huff [TEXT [PACKED [TREE [MODE]]]]\n"
    "  huff TEXT PACKED              compress TEXT into PACKED with the built-in tree\n"
    "  huff TEXT PACKED TREE         compress with the tree file TREE\n"
    "  huff TEXT PACKED TREE g       generate TREE from TEXT, then compress with it\n"
    "  huff TEXT PACKED TREE x       expand PACKED into TEXT (any mode but g expands)\n"
    "  an empty TREE (\"\") means the built-in tree; defaults: comptest.txt comptest.huf\n"
    "exit status: 0 done, 10 failed, 2 generate could not read TEXT\n";

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("huff %s\n", HUFF_VERSION);
    return 0;
  }
  huff::boundThreadMemory();
  return huff::runOnLargeStack(huff::huffMain, argc, argv);
}
