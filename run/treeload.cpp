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
constexpr const char* IMAGE_REFUSED = "bad tree image";

static std::optional<RunFault> checkedOverBuiltin(const char* message, arrayTree* tree, const std::string& refused,
                                                  int systemError) {
  if (!refused.empty()) {
    return RunFault{message, refused, {systemError != 0 ? Failed::TreeRead : Failed::TreeRefused, systemError}};
  }
  if (std::string fault = arrayTreeCheck(tree); !fault.empty()) {
    return RunFault{message, std::move(fault), {Failed::TreeRefused}};
  }
  return std::nullopt;
}

std::optional<RunFault> loadRunTree(arrayTree* tree, const char* name) {
  *tree = mytree_data;
  int systemError = 0;
  const std::string refused = loadTreeFile(tree, name, &systemError);
  return checkedOverBuiltin(LOAD_FAILED, tree, refused, systemError);
}

std::optional<RunFault> loadRunTreeStream(arrayTree* tree, FileHandle file) {
  *tree = mytree_data;
  int systemError = 0;
  const std::string refused = loadTreeOpened(tree, file, &systemError);
  return checkedOverBuiltin(LOAD_FAILED, tree, refused, systemError);
}

std::optional<RunFault> loadRunTreeImage(arrayTree* tree, std::span<const unsigned char> image) {
  *tree = mytree_data;
  const std::string refused =
      byteOrder() == 'l' ? loadTreeImage(tree, image, "image") : "tree images need a little-endian host";
  return checkedOverBuiltin(IMAGE_REFUSED, tree, refused, 0);
}

}  // namespace huff
