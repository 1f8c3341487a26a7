// huffz's options and words for huff::hz (see facecalls.h).
#include "programs/huffz/facecalls.h"

#include <new>

#include "messages/hzwords.h"
#include "programs/common/signals.h"

namespace huff {

namespace {

hz::Trees treesOf(const HuffzOptions& options) {
  if (options.builtin) return hz::Trees::Builtin;
  if (!options.treeName.empty()) return hz::Trees::Given;
  if (options.oneTree) return hz::Trees::OneTree;
  return hz::Trees::Frames;
}

hz::Progress shownOn(ProgressLine* progress) {
  if (progress == nullptr) return {};
  return [progress](std::uint64_t done) { progressReport(progress, done); };
}

// Which tree a file needs that names its tree, and which one was given.
std::string neededTreeWords(const HuffzRun& run, std::uint32_t needed) {
  const std::string needs = "needs the tree " + hzTreeIdText(needed);
  if (!run.givenTree) return needs + " (give it with --tree)";
  return needs + ", not " + shownName(run.options->treeName) + " (the tree " +
         hzTreeIdText(hz::treeId(*run.givenTree)) + ")";
}

}  // namespace

hz::CompressOptions compressOptionsOf(const HuffzRun& run, int level, ProgressLine* progress) {
  hz::CompressOptions options;
  options.trees = treesOf(*run.options);
  if (options.trees == hz::Trees::Given) options.tree = run.givenTree;
  options.threads = *run.options->threads;
  options.level = level;
  options.progress = shownOn(progress);
  return options;
}

hz::DecompressOptions decompressOptionsOf(const HuffzRun& run, ProgressLine* progress) {
  hz::DecompressOptions options;
  options.threads = *run.options->threads;
  options.tree = run.givenTree;
  options.progress = shownOn(progress);
  return options;
}

void reportHzError(HuffzRun* run, const Error& error, const std::string& shown, const std::string& outputName) {
  if (error.code() == ErrorCode::OutOfMemory) throw std::bad_alloc();
  if (error.outputFailed()) endOnBrokenPipe(error.systemError());
  std::string words = error.what();
  if (error.code() == ErrorCode::NoCode) {
    words =
        "byte " + std::to_string(error.byte()) + " has no code in the tree file " + shownName(run->options->treeName);
  } else if (const std::optional<std::uint32_t> needed = error.neededTree()) {
    words = neededTreeWords(*run, *needed);
  }
  reportError(run, error.outputFailed() ? outputName : shown, words);
}

}  // namespace huff
