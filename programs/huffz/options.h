// The command line of huffz: options in gzip's and zstd's manner, clustered
// short options, long options with "=" or a separate value, "--" before names
// that begin with a dash, and "-" for standard input.  The name the program
// is run under counts as gzip's does: unhuffz is huffz -d, huffzcat huffz -dc.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace huff {

enum class HuffzMode { Compress, Decompress, Test, List };

// The bytes of the text that --range asks for.
struct HuffzRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
};

struct HuffzOptions {
  HuffzMode mode = HuffzMode::Compress;
  bool toStdout = false;   // -c
  std::string outputName;  // -o, empty when not given
  bool force = false;      // -f
  bool removeInput = false;  // --rm; -k after it takes it back, as --rm after -k does -k
  bool verbose = false;    // -v
  bool quiet = false;      // -q: no warnings, no progress line
  bool noProgress = false;  // --no-progress: no progress line, warnings still
  bool recursive = false;  // -r
  std::string suffix = ".hz";  // -S; .hz is known when expanding whatever it is
  bool train = false;      // --train: a tree file fitted to the inputs, written to -o
  bool help = false;
  bool version = false;
  std::optional<unsigned> threads;  // -T
  std::string treeName;    // --tree
  bool builtin = false;    // --builtin
  bool oneTree = false;    // --one-tree: the version-1 file with one fitted tree
  std::string type;        // --type: the values' type; empty: chosen for each file
  bool delta = false;      // --delta: difference the values
  std::optional<int> level;  // -1 ... -9, --fast (-1), --best (-9); unset: the default level
  bool bench = false;        // -b: time the levels from benchFirst to benchLast in memory
  std::optional<int> benchFirst;  // -b#
  std::optional<int> benchLast;   // -e#
  std::optional<unsigned> benchSeconds;  // -i#: the least time each level is coded and expanded for (3)
  std::optional<bool> index;             // --index, --no-index; unset: where it costs under 0.01%
  std::optional<HuffzRange> range;       // --range=START:LENGTH
  std::vector<std::string> files;  // "-" is standard input; none given means "-"
};

// An empty string when the command line is sound, else what is wrong with it.
std::string parseHuffzOptions(int argc, char** argv, HuffzOptions* options);

// The level a run compresses at: -#, or the default.
int huffzLevel(const HuffzOptions& options);

extern const char huffzUsage[];

}  // namespace huff
