// What huffz says and the status it ends with.  Every message goes to standard
// error as "huffz: NAME: what happened"; the status is that of the worst
// event of the run: 1 for an error, else 2 for a warning, else 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "huff/huff.h"
#include "programs/huffz/options.h"

namespace huff {

struct HuffzRun {
  const HuffzOptions* options;
  std::optional<Tree> givenTree{};  // the tree of --tree, once loaded
  int status = 0;
  std::string job{};  // the shown name of the input being worked on, for a failure that ends the run
};

constexpr int HUFFZ_ERROR = 1;
constexpr int HUFFZ_WARNING = 2;

// A name as every message, listing and warning shows it: "(stdin)" for "-",
// and a name that holds a control character (or bytes that are not UTF-8)
// quoted as `ls` quotes it for a shell, so that it cannot work the terminal:
// "a\nb" is shown 'a'$'\n''b'.  Other names, blanks and all, are shown as
// they are.  Showing a shown name again changes nothing.
std::string shownName(const std::string& name);

// name is shown as shownName shows it.
void reportError(HuffzRun* run, const std::string& name, const std::string& message);
// Counts as a warning even when -q keeps it from being shown.
void reportWarning(HuffzRun* run, const std::string& name, const std::string& message);
// Said unless -q, and not counted: a file left as it is because there is
// nothing to do (one that already has the suffix).
void reportNote(const HuffzRun& run, const std::string& name, const std::string& message);
// A line of -v (not under -q).
void reportVerbose(const HuffzRun& run, const std::string& line);

// What huffz's own read or write of a file met: "read failed: No such file or
// directory".
std::string failedWords(const char* doing, int error);

// "1912648 -> 1196238 (37.5% saved)": the sizes, and the space saved as
// gzip counts it, the share of the original that packing took away (below
// 0 for a packed file larger than its original).
std::string sizesLine(std::uint64_t original, std::uint64_t packed);
std::string savedPercent(std::uint64_t packed, std::uint64_t original);  // "37.5%", or "-" for an empty original

}  // namespace huff
