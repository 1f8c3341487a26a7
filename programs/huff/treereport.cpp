// The reporting tree-file operations (see treereport.h): each is the
// library's returning operation and one perror line for its failure.
#include "programs/huff/treereport.h"

#include <cerrno>
#include <cstdio>

#include "arraytree/treefile.h"
#include "files/bytefile.h"
#include "common/endian.h"

namespace huff {

// The saves' own report of a failure, through the system's error description.
static int reportedSave(const Failure& saved) {
  if (!saved.failed()) return 1;
  // A byte-order failure is the one that returns 0 without a message, just as the callers' own
  // hostIsLittleEndian tests do.
  if (saved.code == Failed::TreeByteOrder) return 0;
  // perror takes its text from errno, so the error kept in the Failure has to be put back there
  // first.
  errno = saved.error;
  std::perror(saved.code == Failed::TreeCreate ? "can't open file" : "can't write file");
  return 0;
}

// The flag separates the two saves: arrayTreeSave passes true after checking the disk space,
// arrayTreeSaveDirect passes false and makes no such check.
static int saveImage(const arrayTree* tree, const char* name, bool helpers) {
  return reportedSave(huff::treeFileWrite(tree, name, helpers));
}

int arrayTreeSave(const arrayTree* tree, const char* name) {
  if (!huff::hostIsLittleEndian()) return 0;
  if (diskHasSpace(TREE_FILE_BYTES) == 0) {
    std::perror("not enough free disk space");
    return 0;
  }
  return saveImage(tree, name, true);
}

int arrayTreeLoadDirect(arrayTree* tree, const char* name) {
  if (!huff::hostIsLittleEndian()) return 0;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) {
    std::perror("can't open file");
    return 0;
  }
  return huff::arrayTreeLoadDirectStream(tree, file);
}

int arrayTreeSaveDirect(const arrayTree* tree, const char* name) {
  if (!huff::hostIsLittleEndian()) return 0;
  return saveImage(tree, name, false);
}

// On any byte order but 'l' this gives 0 silently, before the file is touched.
int arrayTreeSaveChecked(const arrayTree* tree, const char* name) {
  return byteOrder() == 'l' ? arrayTreeSave(tree, name) : 0;
}

// The save of generate mode: generateTree takes 1 as saved and anything else as failed, upon which
// it resets its output. The early returns here leave output as it was passed in.
int arrayTreeSaveCheckedPending(const arrayTree* tree, const char* name, AtomicOutput* output) {
  if (byteOrder() != 'l' || !huff::hostIsLittleEndian()) return 0;
  if (diskHasSpace(TREE_FILE_BYTES) == 0) {
    std::perror("not enough free disk space");
    return 0;
  }
  return reportedSave(huff::treeFileWritePending(tree, name, true, output));
}

// A refused byte order leaves tree unchanged.
int arrayTreeLoadDirectChecked(arrayTree* tree, const char* name) {
  return byteOrder() == 'l' ? arrayTreeLoadDirect(tree, name) : 0;
}

int arrayTreeSaveDirectChecked(const arrayTree* tree, const char* name) {
  return byteOrder() == 'l' ? arrayTreeSaveDirect(tree, name) : 0;
}

}  // namespace huff
