// Same-file check of a run (see namecheck.h).  Existing files are compared by
// device and inode, so two spellings of one path and hard or symbolic links
// are caught as well as equal strings.
#include "run/namecheck.h"

#include <sys/stat.h>

#include <cstring>

namespace huff {

static bool sameExistingFile(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

Failure distinctFilesCheck(const char* treeName, const char* packedName, const char* textName, FilesUse use) {
  // The text and the packed file are one read and one written in every
  // direction; a tree file is written only by Generate.
  const struct {
    const char* first;
    const char* second;
    Refusal pair;
    bool oneWritten;
  } pairs[] = {{textName, packedName, Refusal::TextIsPacked, true},
               {textName, treeName, Refusal::TextIsTree, use != FilesUse::Compress},
               {packedName, treeName, Refusal::PackedIsTree, use != FilesUse::Expand}};
  for (const auto& pair : pairs) {
    if (!pair.oneWritten || pair.first[0] == '\0' || pair.second[0] == '\0') continue;
    if (std::strcmp(pair.first, pair.second) == 0 || sameExistingFile(pair.first, pair.second)) {
      return Failure{.code = Failed::SameFile, .refusal = pair.pair};
    }
  }
  return {};
}

}  // namespace huff
