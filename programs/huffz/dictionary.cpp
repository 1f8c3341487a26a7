// The tree a file names (see dictionary.h).  The identifier is checked
// before anything expands, so a file given another tree is refused whole,
// not expanded to other bytes and then refused by its CRC-32.
#include "programs/huffz/dictionary.h"

namespace huff {

const arrayTree* namedTreeOf(const HuffzRun& run) { return run.options->treeName.empty() ? nullptr : &run.fileTree; }

bool takeNamedTree(HuffzRun* run, const std::string& shown, HzHeader* header) {
  const std::string& treeName = run->options->treeName;
  const Failure taken = hzTakeNamedTree(header, namedTreeOf(*run));
  if (!taken.failed()) return true;
  const std::string needed = hzFaultWords(taken);
  if (treeName.empty()) {
    reportError(run, shown, needed + " (give it with --tree)");
  } else {
    reportError(run, shown, needed + ", not " + treeName + " (the tree " + hzTreeIdText(hzTreeId(run->fileTree)) + ")");
  }
  return false;
}

}  // namespace huff
