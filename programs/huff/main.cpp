// huff: compress, expand, or generate a tree and compress.
//
//   huff [TEXT [PACKED [TREE [MODE]]]]
//
// Every argument is a file name, "--help" and "--version" too, so huff has
// no options of its own.  The work runs on a thread with a large stack of its
// own (bigstack.h).
#include "programs/common/bigstack.h"
#include "programs/common/threads.h"
#include "programs/huff/cli.h"

int main(int argc, char** argv) {
  huff::boundThreadMemory();
  return huff::runOnLargeStack(huff::huffMain, argc, argv);
}
