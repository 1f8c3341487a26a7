// huffdump: the diagnostic dumps of huff's files.
//
//   huffdump tree FILE | builtin | freq FILE | bits FILE | codes [FILE]
#include <cstdio>
#include <cstring>

#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "driver/bigstack.h"
#include "driver/cli.h"
#include "driver/codec.h"
#include "driver/dumps.h"
#include "driver/mytree.h"
#include "huffman/codes.h"

static const char usage[] =
    "usage: huffdump COMMAND [FILE]\n"
    "  tree FILE     print the tree file FILE as the source of a built-in tree\n"
    "  builtin       print the built-in tree in the same form\n"
    "  freq FILE     print the byte counts of FILE\n"
    "  bits FILE     print every bit of the packed file FILE\n"
    "  codes [FILE]  print the code of every byte in the tree file FILE, or in the built-in tree\n";

static int usageError() {
  std::fputs(usage, stderr);
  return 2;
}

// The codes of a tree file are those huff would use: the file loaded over the
// built-in tree, then checked.
static int dumpCodes(const char* treeName) {
  arrayTree tree = mytree_data;
  if (treeName != nullptr) {
    const std::string refused = huff::loadTreeFile(&tree, treeName);
    if (!refused.empty()) fatalWithReason("Read tree FAILED", refused, 10);
    if (const char* fault = arrayTreeCheck(&tree)) fatalWithReason("Read tree FAILED", fault, 10);
  }
  static CodeTable table{};
  arrayTreeMakeCodes(&tree, arrayTreeTop(&tree), &table, "");
  codeTableDump(&table);
  return 0;
}

static int huffdumpMain(int argc, char** argv) {
  if (argc < 2) return usageError();
  const char* command = argv[1];
  const char* file = argc >= 3 ? argv[2] : nullptr;
  if (argc == 2 && (std::strcmp(command, "--help") == 0)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (std::strcmp(command, "builtin") == 0 && argc == 2) {
    dumpBuiltinTreeAsCode();
    return 0;
  }
  if (std::strcmp(command, "codes") == 0 && argc <= 3) return dumpCodes(file);
  if (argc != 3) return usageError();
  if (std::strcmp(command, "tree") == 0) {
    dumpTreeAsCode(file);
    return 0;
  }
  if (std::strcmp(command, "freq") == 0) dumpFrequencies(file);
  if (std::strcmp(command, "bits") == 0) {
    dumpBits(file);
    return 0;
  }
  return usageError();
}

int main(int argc, char** argv) { return runOnLargeStack(huffdumpMain, argc, argv); }
