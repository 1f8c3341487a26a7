// Tree-file loading with its reason (see treeload.h).  The load itself is the
// array tree's own; this file adds the built-in starting point, the check and
// the words for a refusal.
#include "driver/treeload.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "driver/mytree.h"

namespace huff {

constexpr const char* LOAD_FAILED = "Read tree FAILED";

std::string treeFileFault(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return std::strerror(errno);
  unsigned char header[6] = {};
  const std::size_t got = std::fread(header, 1, sizeof header, file);
  const bool readError = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (readError) return std::strerror(error);
  if (got >= 2) {
    const auto count = static_cast<std::int16_t>(header[0] | (header[1] << 8));
    if (count > TREE_NODES) return "its node count " + std::to_string(count) + " is above 512";
  }
  if (got < sizeof header) return "the file ends inside its header";
  return "the file ends inside its node entries";
}

std::optional<RunFault> loadTreeFile(arrayTree* tree, const char* name) {
  *tree = mytree_data;
  errno = 0;
  if (arrayTreeLoadChecked(tree, name) != 1) {
    if (byteOrder() != 'l') return RunFault{LOAD_FAILED, "tree files need a little-endian host"};
    return RunFault{LOAD_FAILED, treeFileFault(name)};
  }
  if (const char* fault = arrayTreeCheck(tree)) return RunFault{LOAD_FAILED, fault};
  return std::nullopt;
}

}  // namespace huff
