// Same-file check of a run (see namecheck.h).  Existing files are compared by
// device and inode, so two spellings of one path and hard or symbolic links
// are caught as well as equal strings.
#include "run/namecheck.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace huff {

namespace {
struct NamedFile {
  const char* role;
  const char* name;
};
}  // namespace

static bool sameExistingFile(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::optional<RunFault> distinctFilesFault(const char* treeName, const char* packedName, const char* textName) {
  const NamedFile files[] = {{"text file", textName}, {"packed file", packedName}, {"tree file", treeName}};
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const NamedFile& a = files[i];
      const NamedFile& b = files[j];
      if (a.name[0] == '\0' || b.name[0] == '\0') continue;
      if (std::strcmp(a.name, b.name) == 0 || sameExistingFile(a.name, b.name)) {
        return RunFault{std::string("same file ") + a.name,
                        std::string("the ") + a.role + " and the " + b.role + " must be different files",
                        {Failed::SameFile}};
      }
    }
  }
  return std::nullopt;
}

}  // namespace huff
