// Atomic runs of a coding engine (see coderun.h).
#include "run/coderun.h"

#include <cerrno>

#include "files/atomicfile.h"

namespace huff {

Failure runEngine(const CodecEngine* engine, const arrayTree* tree, const char* packedName, const char* textName,
                  bool compressing, unsigned threads, const CodecProgress* progress, AtomicOutput* generatedTree) {
  const char* outputName = compressing ? packedName : textName;
  const bool treeGenerated = generatedTree != nullptr && !generatedTree->finalName.empty();
  const auto abandonTree = [&] {
    const int error = errno;
    if (treeGenerated) atomicOutputAbandon(generatedTree);
    errno = error;
  };
  // The packed file is prepared before the text is read, as the order of a
  // compression has it; the text file of an expansion only once the packed
  // file has opened.
  AtomicOutput output;
  const OutputRules rules{.rewriteInPlace = true};
  if (compressing && atomicOutputBegin(&output, outputName, rules) != 1) {
    const int error = errno;
    abandonTree();
    return Failure{Failed::PackedOpen, error};
  }
  const CodecOutput target(outputName, &output, rules, compressing);
  const Failure outcome = compressing ? engine->compress(tree, textName, target, threads, progress)
                                      : engine->expand(tree, packedName, target, threads, progress);
  if (outcome.failed()) {
    const int error = errno;
    atomicOutputAbandon(&output);
    errno = error;
    abandonTree();
    return outcome;
  }
  const int committed = treeGenerated ? atomicOutputCommitBoth(&output, generatedTree) : atomicOutputCommit(&output);
  if (committed != 1) return Failure{compressing ? Failed::PackedWrite : Failed::TextWrite, errno};
  return {};
}

}  // namespace huff
