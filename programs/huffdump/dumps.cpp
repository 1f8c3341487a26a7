// The diagnostic dumps.  The tree dump prints exactly the text of the file that
// holds the built-in tree, so a generated tree becomes the built-in one by
// putting this output in place of that file.
#include "programs/huffdump/dumps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arraytree/treefile.h"
#include "codec/mytree.h"
#include "files/bitfile.h"
#include "huffman/build.h"
#include "huffman/codes.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"

namespace huff {


void dumpArrayTreeAsCode(const arrayTree* tree) {
  std::printf("/* BEGIN internal tree Code - auto-generated */\n\n");
  arrayTreeDumpInitializer(tree, "mytree_data");
  std::printf("/* END   internal tree Code - auto-generated */\n\n");
}

void dumpTreeAsCode(const char* treeName) {
  arrayTree tree{};  // a short tree file leaves the rest as a fresh tree
  arrayTreeInit(&tree);
  if (const Failure loaded = arrayTreeLoadFile(&tree, treeName); loaded.failed()) {
    fatalWords(runFailureWords(loaded, {}), STATUS_FAILED);
  }
  dumpArrayTreeAsCode(&tree);
}

void dumpBuiltinTreeAsCode() { dumpArrayTreeAsCode(&mytree_data); }

void dumpFrequencies(const char* name) {
  FrequencyTable* table = frequencyCountFile(name);
  if (table == nullptr) fatalWithReason(std::string("freq open fail ") + name, std::strerror(errno), STATUS_FAILED);
  frequencyDump(table, "myfrqtable");
  delete table;
  std::exit(0);
}

void dumpBits(const char* packedName) {
  std::printf("READING FILE\n");
  BitFile bits;
  // A file that is missing, or too short to hold a bit, ends the listing
  // here; the status says so.
  if (bitFileOpen(&bits, packedName, FILE_READ) != 1) fatalQuiet(STATUS_FAILED);
  std::printf("Reading in: >");
  while (bitFileAtEnd(&bits) == 0) std::printf("%d", bitFileReadBit(&bits));
  std::printf("<\n");
  std::printf("close %d\n", bitFileClose(&bits));
}

}  // namespace huff
