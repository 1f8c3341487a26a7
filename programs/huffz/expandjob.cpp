// Expanding (and testing) one .hz file, through the library's Decompressor.
//
// Into a file, the output is written under a temporary name and renamed only
// once the length and the CRC-32 have matched, so a damaged file never leaves
// an output.  Standard output cannot be taken back: the bytes go out as they
// are expanded (never more than the header announces), and a mismatch found
// at the end is reported with status 1, as gzip and zstd do.
#include "programs/huffz/expandjob.h"

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "files/bytefile.h"
#include "programs/common/progress.h"
#include "programs/common/signals.h"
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

// --range: the bytes of the text asked for, from the file read at offsets by
// a Reader, each stretch it expands whole and checked (against its unit's
// CRC-32 where the file has a seek table); false (reported) on a failure.
bool expandRange(HuffzRun* run, const InputFile& input, int out, const std::string& shown,
                 const std::string& outputName, std::uint64_t* written) {
  const HuffzRange& range = *run->options->range;
  if (!input.regular) {
    reportError(run, shown, "--range reads a file at offsets, not a pipe");
    return false;
  }
  try {
    const hz::Reader reader(fileno(input.file), {.tree = run->givenTree, .checkUnits = true});
    if (range.start > reader.size()) {
      reportError(run, shown,
                  "the range begins past the end of the text (" + std::to_string(reader.size()) + " bytes)");
      return false;
    }
    const std::uint64_t end = range.start + std::min(range.length, reader.size() - range.start);
    std::vector<std::uint8_t> block(std::size_t{1} << 20);
    for (std::uint64_t at = range.start; at < end;) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
      const std::size_t got = reader.read(at, std::span(block).first(take));
      if (!fileWriteAll(out, std::span(block).first(got))) {
        endOnBrokenPipe(errno);
        reportError(run, outputName, failedWords("write", errno));
        return false;
      }
      at += got;
    }
    *written = end - range.start;
  } catch (const Error& error) {
    reportHzError(run, error, shown, outputName);
    return false;
  }
  return true;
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

  std::uint64_t length = 0;
  if (options.range) {
    if (!expandRange(run, input, toStdout ? STDOUT_FILENO : fileno(output.file), shown, toStdout ? shown : outputName,
                     &length)) {
      return;
    }
    if (!toStdout && !commitOutput(run, input, &output)) return;
    reportVerbose(*run, shown + ": " + packedSize(input) + " -> " + std::to_string(length));
    return;
  }

  ProgressLine progress;
  if (showsProgress(options)) progressBegin(&progress, shown, inputBytesLeft(input), "huffz");
  hz::DecompressOptions expandOptions = decompressOptionsOf(*run, &progress);
  expandOptions.reserveRoom = !testing && !toStdout;
  // As zcat -f: what is not .hz data goes to standard output as it is.
  expandOptions.passThrough = options.force && toStdout;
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
