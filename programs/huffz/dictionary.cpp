// The tree a file names (see dictionary.h).  The identifier is checked
// before anything expands, so a file given another tree is refused whole,
// not expanded to other bytes and then refused by its CRC-32.
#include "programs/huffz/dictionary.h"

namespace huff {

bool takeNamedTree(HuffzRun* run, const std::string& shown, HzHeader* header) {
  if (header->tree != HzTreeKind::Named) return true;
  const std::string& treeName = run->options->treeName;
  const std::string needed = hzFaultWords(Failure{.code = Failed::TreeNeeded, .value = header->treeId});
  if (treeName.empty()) {
    reportError(run, shown, needed + " (give it with --tree)");
    return false;
  }
  if (const std::uint32_t given = hzTreeId(run->fileTree); given != header->treeId) {
    reportError(run, shown, needed + ", not " + treeName + " (the tree " + hzTreeIdText(given) + ")");
    return false;
  }
  header->tree = HzTreeKind::File;
  arrayTreeToImage(&run->fileTree, header->treeImage.data());
  return true;
}

}  // namespace huff
