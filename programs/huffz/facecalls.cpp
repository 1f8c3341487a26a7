// huffz's options and words for huff::hz (see facecalls.h).
#include "programs/huffz/facecalls.h"

#include <new>

#include "programs/common/signals.h"

namespace huff {

namespace {

// The first test that holds decides: builtin goes before a named tree, and a named tree before
// oneTree. Frames is left when none of the three is set.
hz::Trees treesOf(const HuffzOptions& options) {
  if (options.builtin) return hz::Trees::Builtin;
  if (!options.treeName.empty()) return hz::Trees::Given;
  if (options.oneTree) return hz::Trees::OneTree;
  return hz::Trees::Frames;
}

// The function returned keeps the bare pointer, so the progress line must outlive the options it
// is put in. For null the result is an empty function.
hz::Progress shownOn(ProgressLine* progress) {
  if (progress == nullptr) return {};
  return [progress](std::uint64_t done) { progressReport(progress, done); };
}

}  // namespace

hz::CompressOptions compressOptionsOf(const HuffzRun& run, int level, ProgressLine* progress) {
  hz::CompressOptions options;
  options.trees = treesOf(*run.options);
  // The tree itself comes from the run, so givenTree must be filled in before this is called with
  // a treeName.
  if (options.trees == hz::Trees::Given) options.tree = run.givenTree;
  options.threads = *run.options->threads;
  options.level = level;
  options.progress = shownOn(progress);
  // The type and delta options are read for Frames alone; with the other choices the transform
  // keeps its default.
  if (options.trees == hz::Trees::Frames) {
    options.transform = hz::Transform::parse(run.options->type.empty() ? "auto" : run.options->type, run.options->delta);
  }
  const std::optional<bool> index = run.options->index;
  // Three states: unset leaves the choice to the library (Auto), true gives Always and false gives
  // Never.
  options.index = !index ? hz::Index::Auto : *index ? hz::Index::Always : hz::Index::Never;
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
  // Thrown before anything is reported, so running out of memory does not count as a failure of
  // this one input.
  if (error.code() == ErrorCode::OutOfMemory) throw std::bad_alloc();
  if (error.outputFailed()) endOnBrokenPipe(error.systemError());
  // The library names the tree file it was given; without one, huffz adds
  // the option that gives it.
  std::string words = error.what();
  if (error.neededTree() && !run->givenTree) words += " (give it with --tree)";
  reportError(run, error.outputFailed() ? outputName : shown, words);
}

}  // namespace huff
