// Atomic runs of a coding engine (see coderun.h), and the words for each way
// that a run can fail.
#include "run/coderun.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "files/atomicfile.h"

namespace huff {

static std::string systemReason(int error) { return std::strerror(error); }

static RunFault wordsOf(const CodecOutcome& outcome, bool compressing, const char* packedName,
                        const char* textName) {
  const std::string reason = systemReason(outcome.error);
  switch (outcome.code) {
    case CodecFailure::TextOpen:
      return {std::string(compressing ? "text open fail " : "text create fail ") + textName, reason};
    case CodecFailure::TextRead:
      return {std::string("text read fail ") + textName, reason};
    case CodecFailure::TextWrite:
      return {std::string("text write fail ") + textName, reason};
    case CodecFailure::PackedOpen:
      if (compressing) return {"compress open fail", reason};
      if (outcome.error == 0) return {"bit open fail", "the packed file is shorter than 2 bytes"};
      return {"bit open fail", reason};
    case CodecFailure::PackedRead:
      return {std::string("packed read fail ") + packedName, reason};
    case CodecFailure::PackedWrite:
      return {std::string("packed write fail ") + packedName, reason};
    case CodecFailure::NoCode:
      return {"no code for byte " + std::to_string(outcome.symbol), "the tree has no leaf for it"};
    case CodecFailure::OutOfMemory:
      return {"out of memory", reason};
    case CodecFailure::None:
    case CodecFailure::TreeByteOrder:
    case CodecFailure::TreeCreate:
    case CodecFailure::TreeWrite:
    case CodecFailure::TreeRead:
    case CodecFailure::TreeRefused:
    case CodecFailure::SameFile:
    case CodecFailure::PackedShort:
    case CodecFailure::Read:
    case CodecFailure::Write:
    case CodecFailure::LengthsRefused:
    case CodecFailure::NotHz:
    case CodecFailure::Version:
    case CodecFailure::Flags:
    case CodecFailure::CutShort:
    case CodecFailure::LengthMismatch:
    case CodecFailure::CrcMismatch:
    case CodecFailure::Changed:
    case CodecFailure::Frame:
    case CodecFailure::TrailingBytes:
      break;
  }
  return {"internal error", "unknown failure"};
}

static RunFault faultOf(const CodecOutcome& outcome, bool compressing, const char* packedName,
                        const char* textName) {
  RunFault fault = wordsOf(outcome, compressing, packedName, textName);
  fault.cause = outcome;
  return fault;
}

std::optional<RunFault> runEngine(const CodecEngine* engine, const arrayTree* tree, const char* packedName,
                                  const char* textName, bool compressing, const CodecProgress* progress,
                                  AtomicOutput* generatedTree) {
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
    return RunFault{"compress open fail", systemReason(error), {Failed::PackedOpen, error}};
  }
  const CodecOutput target(outputName, &output, rules, compressing);
  const CodecOutcome outcome = compressing ? engine->compress(tree, textName, target, progress)
                                           : engine->expand(tree, packedName, target, progress);
  if (outcome.code != CodecFailure::None) {
    const int error = errno;
    atomicOutputAbandon(&output);
    errno = error;
    abandonTree();
    return faultOf(outcome, compressing, packedName, textName);
  }
  const int committed = treeGenerated ? atomicOutputCommitBoth(&output, generatedTree) : atomicOutputCommit(&output);
  if (committed != 1) {
    const int error = errno;
    return RunFault{std::string(compressing ? "packed write fail " : "text write fail ") + outputName,
                    systemReason(error), {compressing ? Failed::PackedWrite : Failed::TextWrite, error}};
  }
  return std::nullopt;
}

}  // namespace huff
