// huffdump: the diagnostic dumps of huff's files.
//
//   huffdump tree FILE | builtin | freq FILE | bits FILE | codes [FILE]
//            | stat TEXT [TREE] | table, dot, lengths [TREE] [TEXT]
#include <cstdio>
#include <cstring>

#include "app/views/views.h"
#include "arraytree/codes.h"
#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "driver/bigstack.h"
#include "driver/cli.h"
#include "driver/codec.h"
#include "driver/dumps.h"
#include "driver/mytree.h"
#include "huffman/codes.h"

// Picks one diagnostic dump by the first argument and runs it through runOnLargeStack, whose
// result becomes the exit status. View commands are tried first, then those whose file is absent
// or optional, and last those that need exactly one file. A command line that matches nothing gets
// the usage text on standard error and status 2.
static const char usage[] =
    "usage: huffdump COMMAND [FILE]\n"
    "  tree FILE     print the tree file FILE as the source of a built-in tree\n"
    "  builtin       print the built-in tree in the same form\n"
    "  freq FILE     print the byte counts of FILE\n"
    "  bits FILE     print every bit of the packed file FILE\n"
    "  codes [FILE]  print the code of every byte in the tree file FILE, or in the built-in tree\n";

static void printUsage(std::FILE* to) {
  std::fputs(usage, to);
  std::fputs(huffdumpViewsUsage, to);
}

static int usageError() {
  printUsage(stderr);
  return 2;
}

// The codes of a tree file are those huff would use: the file loaded over the
// built-in tree, then checked.
static int dumpCodes(const char* treeName) {
  arrayTree tree = mytree_data;
  if (treeName != nullptr) {
    // The reason comes from a second reading of the file, made only once the load has failed.
    if (arrayTreeLoadChecked(&tree, treeName) != 1) fatalWithReason("Read tree FAILED", treeFileFault(treeName), 10);
    // Must follow the load, since it judges the merged tree; null means no fault, and only then
    // are codes made.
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
  // Null when no file is given, which dumpCodes takes as the built-in tree.
  const char* file = argc >= 3 ? argv[2] : nullptr;
  if (argc == 2 && (std::strcmp(command, "--help") == 0)) {
    printUsage(stdout);
    return 0;
  }
  // Comes before the argument counts are tested, because views take the whole command line and may
  // have two operands.
  if (isHuffdumpView(command)) return huffdumpView(argc, argv);
  if (std::strcmp(command, "builtin") == 0 && argc == 2) {
    dumpBuiltinTreeAsCode();
    return 0;
  }
  if (std::strcmp(command, "codes") == 0 && argc <= 3) return dumpCodes(file);
  // From here file is not null. "builtin x" also has argc 3, so it passes this test and ends at
  // the last usageError.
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
