// Fitting a tree file to samples (see trainjob.h).  The tree is the library's
// tree for messages (huff::TreeOptions) fitted to the samples' counts: the
// fewest code bits on the samples that codes of at most 16 bits for all 256
// byte values allow, canonical.
#include "programs/huffz/trainjob.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "huff/huff.h"
#include "programs/huffz/inputs.h"
#include "programs/huffz/jobfiles.h"

namespace huff {

namespace {

struct Samples {
  std::array<std::uint64_t, 256> counts{};
  std::uint64_t bytes = 0;
  int read = 0;
};

// A sample's counts are added only once all of it has been read.
void countSample(HuffzRun* run, const FilePlace& place, Samples* samples) {
  const std::string& name = place.name;
  InputFile input;
  if (!openInput(run, place, &input)) return;
  std::array<std::uint64_t, 256> counts{};
  std::uint64_t bytes = 0;
  std::array<std::uint8_t, 1 << 16> block;
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), input.file)) > 0;) {
    countBytes(std::span(block.data(), got), counts);
    bytes += got;
  }
  if (std::ferror(input.file) != 0) {
    reportError(run, shownName(name), failedWords("read", errno));
    return;
  }
  for (int byte = 0; byte < 256; ++byte) samples->counts[byte] += counts[byte];
  samples->bytes += bytes;
  ++samples->read;
}

std::string lengthRange(const std::array<std::uint8_t, 256>& lengths) {
  int shortest = 255;
  int longest = 0;
  for (const int length : lengths) {
    shortest = std::min(shortest, length);
    longest = std::max(longest, length);
  }
  return std::to_string(shortest) + " to " + std::to_string(longest) + " bits";
}

}  // namespace

void trainJob(HuffzRun* run) {
  const HuffzOptions& options = *run->options;
  const std::string& treeName = options.outputName;
  // A tree file can be made only where its image can (a little-endian
  // host), which is known before any sample is read.
  try {
    (void)Tree::builtin().image();
  } catch (const Error& error) {
    if (error.code() == ErrorCode::OutOfMemory) throw std::bad_alloc();
    reportError(run, treeName, error.what());
    return;
  }
  // The name is checked, and its temporary made, before any sample is read.
  InputFile noSingleInput;
  noSingleInput.name = "-";
  HeldFolder treeFolder;
  FilePlace treePlace;
  FileOutput output;
  if (!placeOfName(run, treeName, &treeFolder, &treePlace) || !beginOutput(run, noSingleInput, treePlace, &output))
    return;

  Samples samples;
  for (const std::string& name : options.files) {
    forEachInput(run, name, [&](const FilePlace& sample) {
      run->job = shownName(sample.name);
      countSample(run, sample, &samples);
    });
  }
  run->job.clear();
  if (samples.read == 0) {
    reportError(run, treeName, "no sample could be read; no tree written");
    return;
  }
  if (samples.bytes == 0) {
    reportError(run, treeName, "the samples hold no bytes; no tree written");
    return;
  }
  std::vector<std::uint8_t> image;
  std::array<std::uint8_t, 256> lengths{};
  try {
    const Tree tree = Tree::fromCounts(samples.counts, TreeOptions{.maxCodeLength = TRAINED_MAX_CODE_LENGTH});
    image = tree.image();
    lengths = tree.codeLengths().value();
  } catch (const Error& error) {
    if (error.code() == ErrorCode::OutOfMemory) throw std::bad_alloc();
    reportError(run, treeName, error.what());
    return;
  }
  if (std::fwrite(image.data(), 1, image.size(), output.file) != image.size()) {
    reportError(run, treeName, failedWords("write", errno));
    return;
  }
  if (!commitOutput(run, noSingleInput, &output)) return;
  reportVerbose(*run, shownName(treeName) + ": fitted to " + std::to_string(samples.read) +
                          (samples.read == 1 ? " sample, " : " samples, ") + std::to_string(samples.bytes) +
                          " bytes; codes of " + lengthRange(lengths));
}

}  // namespace huff
