// Compressing one input into an .hz file, through the library's Compressor.
//
// The text is read twice: once to count its bytes (the frames and their trees,
// or the one fitted tree, and the length and CRC-32 of the header) and once to
// code it.  A regular file is simply read again; anything else (standard
// input, a pipe) is copied into an unnamed temporary file during the first
// reading, so that it gets a fitted tree too and memory stays small whatever
// its size.  What is huffz's own is around it: which files, the output's
// name and rules, the messages.
#include "programs/huffz/compressjob.h"

#include <unistd.h>

#include "programs/common/progress.h"
#include "programs/huffz/facecalls.h"
#include "programs/huffz/jobfiles.h"
#include "programs/huffz/testpoint.h"

namespace huff {

void compressJob(HuffzRun* run, const FilePlace& place) {
  const HuffzOptions& options = *run->options;
  const std::string& name = place.name;
  const bool isStdin = name == "-";
  const bool toStdout = options.toStdout || (isStdin && options.outputName.empty());
  const std::string shown = shownName(name);
  if (toStdout && !options.force && isatty(STDOUT_FILENO) == 1) {
    reportError(run, "", "compressed data not written to a terminal (use -f to force)");
    return;
  }
  if (const std::size_t suffix = packedSuffixLength(options, name);
      !isStdin && !toStdout && options.outputName.empty() && suffix > 0 && !options.force) {
    reportNote(*run, name, "already has the " + name.substr(name.size() - suffix) + " suffix, left unchanged");
    return;
  }
  InputFile input;
  if (!openInput(run, place, &input, isStdin || readsAnyInput(options))) return;
  // The output is checked and prepared before anything of the input is read:
  // a refused run leaves a pipe's data to whoever reads it next.
  HeldFolder outputFolder;
  FilePlace outputPlace;
  FileOutput output;
  if (!toStdout) {
    if (!options.outputName.empty()) {
      if (!placeOfName(run, options.outputName, &outputFolder, &outputPlace)) return;
    } else {
      outputPlace = besidePlace(place, place.base + options.suffix);
    }
    if (!beginOutput(run, input, outputPlace, &output)) return;
  }
  const std::string& outputName = outputPlace.name;

  ProgressLine progress;
  hz::Sizes sizes;
  try {
    // The one crew of the job's threads, started once for both readings.
    hz::Compressor compressor(compressOptionsOf(*run, huffzLevel(options), &progress));
    sizes.text = compressor.scan(fileno(input.file));
    testPoint("between-passes");
    if (!isStdin && !options.quiet) progressBegin(&progress, shown.c_str(), "huffz");
    sizes.packed = compressor.writeTo(toStdout ? STDOUT_FILENO : fileno(output.file));
    progressEnd(&progress);
  } catch (const Error& error) {
    progressEnd(&progress);
    reportHzError(run, error, shown, toStdout ? shown : outputName);
    return;
  }
  if (!toStdout && !commitOutput(run, input, &output)) return;

  // A packed file larger than its input is no fault (a tiny file, or one
  // already compressed): -v shows it, as gzip and zstd do.
  reportVerbose(*run, shown + ": " + sizesLine(sizes.text, sizes.packed));
  if (!toStdout) removeInput(run, input);
}

}  // namespace huff
