// huffdump: the diagnostic dumps of huff's files.
//
//   huffdump tree FILE | builtin | freq FILE | bits FILE | codes [FILE]
//            | stat TEXT [TREE] | stat FILE.hz | table, dot, lengths, html [TREE] [TEXT]
//            | steps TEXT | split PACKED [TREE]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "arraytree/codes.h"
#include "codec/mytree.h"
#include "huffman/codes.h"
#include "programs/common/bigstack.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"
#include "programs/common/threads.h"
#include "programs/huffdump/dumps.h"
#include "programs/huffdump/standardoutput.h"
#include "programs/huffdump/views.h"
#include "codec/mytree.h"

using namespace huff;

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
  return STATUS_USAGE;
}

// The codes of a tree file are those huff would use: the file loaded over the
// built-in tree, then checked.
static int dumpCodes(const char* treeName) {
  arrayTree tree = mytree_data;
  if (treeName != nullptr) {
    if (const Failure loaded = arrayTreeLoadUsable(&tree, treeName); loaded.failed()) {
      fatalWords(runFailureWords(loaded, {}), STATUS_FAILED);
    }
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
    printUsage(stdout);
    return 0;
  }
  if (isHuffdumpView(command)) return huffdumpView(argc, argv);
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

static int guardedMain(int argc, char** argv) {
  try {
    return huffdumpMain(argc, argv);
  } catch (const std::bad_alloc&) {
    fatalWithReason("out of memory", std::strerror(ENOMEM), STATUS_FAILED);
  }
}

int main(int argc, char** argv) {
  // Every dump ends through exit, so standard output is checked there: a dump
  // that did not reach its file (a full disk, /dev/full, a closed pipe) is a
  // failure, whatever the dump itself returned.
  watchStandardOutput();
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("huffdump %s\n", HUFF_VERSION);
    return 0;
  }
  boundThreadMemory();
  return runOnLargeStack(guardedMain, argc, argv);
}
