// Tree-file loading with its reason (see treeload.h).  The load itself is the
// array tree's own; this file adds the built-in starting point, the check and
// the words for a refusal.
#include "run/treeload.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "codec/mytree.h"

namespace huff {

constexpr const char* LOAD_FAILED = "Read tree FAILED";

static std::optional<RunFault> checkedOverBuiltin(arrayTree* tree, const std::string& refused) {
  if (!refused.empty()) return RunFault{LOAD_FAILED, refused};
  if (std::string fault = arrayTreeCheck(tree); !fault.empty()) return RunFault{LOAD_FAILED, std::move(fault)};
  return std::nullopt;
}

std::optional<RunFault> loadRunTree(arrayTree* tree, const char* name) {
  *tree = mytree_data;
  return checkedOverBuiltin(tree, loadTreeFile(tree, name));
}

std::optional<RunFault> loadRunTreeStream(arrayTree* tree, FileHandle file) {
  *tree = mytree_data;
  return checkedOverBuiltin(tree, loadTreeOpened(tree, file));
}

}  // namespace huff
