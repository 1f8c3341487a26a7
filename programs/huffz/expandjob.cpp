// Expanding (and testing) one .hz file, through the library's Decompressor.
//
// Into a file, the output is written under a temporary name and renamed only
// once the length and the CRC-32 have matched, so a damaged file never leaves
// an output.  Standard output cannot be taken back: the bytes go out as they
// are expanded (never more than the header announces), and a mismatch found
// at the end is reported with status 1, as gzip and zstd do.
#include "programs/huffz/expandjob.h"

#include <unistd.h>

#include <utility>

#include "programs/common/progress.h"
#include "programs/huffz/facecalls.h"
#include "programs/huffz/jobfiles.h"

namespace huff {

namespace {

// The output's name in the input's folder for a -d without -c or -o: the
// name without its suffix.  A name without one is ignored, as gzip ignores
// it: a warning.
bool expandedName(HuffzRun* run, const FilePlace& place, std::string* outputBase) {
  const HuffzOptions& options = *run->options;
  const std::string& name = place.name;
  const std::size_t suffix = packedSuffixLength(options, name);
  if (suffix == 0) {
    const std::string known = options.suffix == HZ_SUFFIX ? options.suffix : options.suffix + " or " + HZ_SUFFIX;
    reportWarning(run, name, "unknown suffix (not " + known + "), ignored; use -c or -o to expand it all the same");
    return false;
  }
  *outputBase = place.base.substr(0, place.base.size() - suffix);
  return true;
}

std::string packedSize(const InputFile& input) {
  return input.regular ? std::to_string(input.status.st_size) : "?";
}

}  // namespace

void expandJob(HuffzRun* run, const FilePlace& place) {
  const HuffzOptions& options = *run->options;
  const std::string& name = place.name;
  const bool testing = options.mode == HuffzMode::Test;
  const bool isStdin = name == "-";
  const bool toStdout = !testing && (options.toStdout || (isStdin && options.outputName.empty()));
  const std::string shown = shownName(name);
  std::string expanded;
  if (!testing && !toStdout && options.outputName.empty() && !expandedName(run, place, &expanded)) return;
  if (isStdin && !options.force && isatty(STDIN_FILENO) == 1) {
    reportError(run, "", "compressed data not read from a terminal (use -f to force)");
    return;
  }
  InputFile input;
  if (!openInput(run, place, &input, isStdin || readsAnyInput(options))) return;
  // The output is checked and prepared before anything of the input is read:
  // a refused run leaves a pipe's data to whoever reads it next.
  HeldFolder outputFolder;
  FilePlace outputPlace;
  FileOutput output;
  if (!testing && !toStdout) {
    if (!options.outputName.empty()) {
      if (!placeOfName(run, options.outputName, &outputFolder, &outputPlace)) return;
    } else {
      outputPlace = besidePlace(place, expanded);
    }
    if (!beginOutput(run, input, outputPlace, &output)) return;
  }
  const std::string& outputName = outputPlace.name;

  ProgressLine progress;
  if (!isStdin && !options.quiet) progressBegin(&progress, shown.c_str(), "huffz");
  hz::DecompressOptions expandOptions = decompressOptionsOf(*run, &progress);
  expandOptions.reserveRoom = !testing && !toStdout;
  std::uint64_t length = 0;
  try {
    const hz::Decompressor decompressor(std::move(expandOptions));
    const int packed = fileno(input.file);
    length = testing ? decompressor.check(packed)
                     : decompressor.decompress(packed, toStdout ? STDOUT_FILENO : fileno(output.file));
    progressEnd(&progress);
  } catch (const Error& error) {
    progressEnd(&progress);
    reportHzError(run, error, shown, toStdout ? shown : outputName);
    return;
  }
  if (!testing && !toStdout && !commitOutput(run, input, &output)) return;

  if (testing) {
    reportVerbose(*run, shown + ": OK");
    return;
  }
  reportVerbose(*run, shown + ": " + packedSize(input) + " -> " + std::to_string(length));
  if (!toStdout) removeInput(run, input);
}

}  // namespace huff
