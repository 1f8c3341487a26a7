// The fuzz programs' shared helpers (see fuzz_support.h).
//
// The scratch folder is made once per process with mkdtemp, so that several
// fuzzers, or several jobs of one, never share a file; fixed names inside it
// keep each run free of allocation-heavy name building.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "huffman/fittree.h"
#include "messages/failurewords.h"

using namespace huff;

// Runs a codec engine on bytes in memory by way of files: the input is written to "in", the engine
// writes "out", and finish reads that back and deletes it. The folder's path is shared state,
// empty until the first fuzzPath call makes the folder. The trees and their counts are likewise
// built on first use and then kept.
static std::string scratchFolder;

static void removeScratchFolder() {
  // rmdir removes only an empty folder, so a new file name passed to fuzzPath must be added here
  // unless its user deletes the file.
  for (const char* name : {"in", "out", "tree"}) std::remove((scratchFolder + "/" + name).c_str());
  rmdir(scratchFolder.c_str());
}

std::string fuzzPath(const char* name) {
  if (scratchFolder.empty()) {
    // Memory-backed when the machine has /dev/shm: every run writes four files.
    char inMemory[] = "/dev/shm/huff-fuzz-XXXXXX";
    char onDisk[] = "/tmp/huff-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so both patterns are writable arrays rather than string
    // literals.
    char* pattern = mkdtemp(inMemory);
    if (pattern == nullptr) pattern = mkdtemp(onDisk);
    if (pattern == nullptr) fuzzFail("cannot make a scratch folder");
    scratchFolder = pattern;
    // Registered once, since scratchFolder is no longer empty on later calls.
    std::atexit(removeScratchFolder);
  }
  return scratchFolder + "/" + name;
}

void fuzzWriteFile(const std::string& name, std::span<const std::uint8_t> bytes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also catches a write that fails only then.
  file.close();
  if (!file) fuzzFail("cannot write " + name);
}

std::string fuzzReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream contents;
  // An empty file inserts nothing and sets failbit on contents, yet str() still returns the empty
  // string.
  contents << file.rdbuf();
  return contents.str();
}

static EngineRun finish(const Failure& outcome, const std::string& outputName) {
  EngineRun run{outcome, {}};
  if (outcome.code == Failed::None) run.output = fuzzReadFile(outputName);
  // Deleted after failures too, so no run can read an earlier run's output.
  std::remove(outputName.c_str());
  return run;
}

EngineRun fuzzCompress(const CodecEngine& engine, const arrayTree& tree, std::span<const std::uint8_t> text) {
  const std::string in = fuzzPath("in");
  const std::string out = fuzzPath("out");
  fuzzWriteFile(in, text);
  return finish(engine.compress(&tree, in.c_str(), out.c_str(), 0, nullptr), out);
}

EngineRun fuzzExpand(const CodecEngine& engine, const arrayTree& tree, std::span<const std::uint8_t> packed) {
  const std::string in = fuzzPath("in");
  const std::string out = fuzzPath("out");
  fuzzWriteFile(in, packed);
  return finish(engine.expand(&tree, in.c_str(), out.c_str(), 0, nullptr), out);
}

arrayTree fuzzHuffmanTree(const FrequencyTable& counts) {
  arrayTree tree;
  if (fitArrayTree(counts, &tree).failed()) fuzzFail("out of memory fitting a tree");
  return tree;
}

const std::vector<FrequencyTable>& fuzzTreeCounts() {
  static const std::vector<FrequencyTable> counts = [] {
    FrequencyTable english{};
    const std::string sample =
        "It was the best of times, it was the worst of times, it was the age of wisdom,\n"
        "it was the age of foolishness, it was the epoch of belief, it was the epoch of incredulity.\n";
    // The cast keeps a negative char from becoming a negative index.
    for (const char c : sample) ++english[static_cast<unsigned char>(c)];
    FrequencyTable doubling{};
    // The shift restarts every 62 bytes: byte 61 counts 2^61, byte 62 counts 1 again.
    for (int b = 0; b < 256; ++b) doubling[b] = std::int64_t{1} << (b % 62);
    return std::vector<FrequencyTable>{english, doubling};
  }();
  return counts;
}

static std::vector<arrayTree> makeTrees() {
  // Order matters: callers pair trees by position, so tree t > 0 comes from fuzzTreeCounts()[t -
  // 1].
  std::vector<arrayTree> trees{mytree_data};
  for (const FrequencyTable& counts : fuzzTreeCounts()) trees.push_back(fuzzHuffmanTree(counts));
  for (const arrayTree& tree : trees) {
    if (const huff::Failure fault = arrayTreeCheck(&tree); fault.failed()) fuzzFail(std::string("a fuzz tree is unsound: ") + huff::refusalWords(fault));
  }
  return trees;
}

const std::vector<arrayTree>& fuzzTrees() {
  static const std::vector<arrayTree> trees = makeTrees();
  return trees;
}

void fuzzFail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  // abort skips atexit handlers, so the scratch folder stays behind after a failed check.
  std::abort();
}

std::string outcomeText(const Failure& outcome) {
  return "failure " + std::to_string(static_cast<int>(outcome.code)) + " error " + std::to_string(outcome.error) +
         " symbol " + std::to_string(outcome.symbol);
}
