// -l: what the headers say, one line a file, in the manner of gzip -l, whose
// "ratio" is the space saved, the share of the original that packing took
// away.  The headers of every member and of their frames are read, and a
// version-1 member is decoded, which alone tells where it ends; -t is what
// checks the data.  Standard input is listed as any other input.
//
// The totals add what the headers claim, and a damaged header can claim up to
// 2^64 - 1 bytes: they stop at that value rather than wrap to a small one.
#include "programs/huffz/listing.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "programs/huffz/facecalls.h"
#include "programs/huffz/inputs.h"
#include "programs/huffz/jobfiles.h"

namespace huff {

static const char* treesName(hz::MemberTrees trees) {
  switch (trees) {
    case hz::MemberTrees::Builtin: return "builtin";
    case hz::MemberTrees::Fitted: return "fitted";
    case hz::MemberTrees::File: return "file";
    case hz::MemberTrees::Frames: return "framed";
    case hz::MemberTrees::Named: return "named";
  }
  return "?";
}

// A line of -l; with -v, the frames, of them those that bring a tree or
// model of their own, take the one before or are stored, and the CRC-32
// (empty for the totals).
struct ListLine {
  std::uint64_t packed = 0;
  std::uint64_t original = 0;
  std::string tree;
  std::uint64_t frames = 0;
  std::uint64_t own = 0;
  std::uint64_t previous = 0;
  std::uint64_t stored = 0;
  std::string crc;
};

// With -v the tree column has room for a named tree's identifier.
static int treeWidth(bool verbose) { return verbose ? 14 : 8; }

static void printLine(bool verbose, const ListLine& line, const std::string& name) {
  std::printf("%12" PRIu64 " %12" PRIu64 " %7s  %-*s ", line.packed, line.original,
              savedPercent(line.packed, line.original).c_str(), treeWidth(verbose), line.tree.c_str());
  if (verbose) {
    std::printf("%8" PRIu64 " %8" PRIu64 " %8" PRIu64 " %8" PRIu64 "  %-8s  ", line.frames, line.own, line.previous,
                line.stored, line.crc.c_str());
  }
  std::printf("%s\n", name.c_str());
}

static std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The size of the packed file: its size on disk, or for anything else the
// bytes of its members, all of which were read.
static std::uint64_t packedSizeOf(const InputFile& input, std::uint64_t members) {
  return input.regular ? static_cast<std::uint64_t>(input.status.st_size) : members;
}

// Eight hexadecimal digits, as CRC-32s and tree identifiers are shown.
static std::string hexText(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08" PRIx32, value);
  return text;
}

// "named" with -v tells the tree it names: "named:1a2b3c4d"; "framed" the
// values its frames code, each transform once: "framed:bf16,f32", and
// "/above" after them where planes take their contexts from the plane above.
static std::string treeText(const hz::Member& member, bool verbose) {
  std::string text = treesName(member.trees);
  if (member.trees == hz::MemberTrees::Named && verbose) {
    text.append(1, ':');
    text.append(hexText(member.treeId));
  }
  if (verbose) {
    std::vector<std::string> shown;
    for (const hz::Member::Values& values : member.values) {
      if (values.transform == hz::Transform{hz::ValueType::U8}) continue;
      const std::string name = values.transform.name();
      if (std::find(shown.begin(), shown.end(), name) == shown.end()) shown.push_back(name);
    }
    for (std::size_t k = 0; k < shown.size(); ++k) text += (k == 0 ? ":" : ",") + shown[k];
    if (member.aboveFrames > 0) text += "/above";
  }
  return text;
}

// One file's line; false (reported) when it cannot be listed.  Its members
// are walked (frames by their headers, a version-1 stream by decoding it, as
// only that tells where it ends); with -v, a file of several members has a
// line for each before its own, named by the file and the member's number.
static bool listFile(HuffzRun* run, const FilePlace& place, ListLine* line) {
  const std::string& name = place.name;
  const std::string shown = shownName(name);
  const bool verbose = run->options->verbose;
  if (name == "-" && !run->options->force && isatty(STDIN_FILENO) == 1) {
    reportError(run, "", "compressed data not read from a terminal (use -f to force)");
    return false;
  }
  InputFile input;
  if (!openInput(run, place, &input)) return false;
  std::uint64_t packed = 0;
  std::uint64_t members = 0;
  ListLine first;  // printed once a second member shows that there are several
  hz::MemberTrees firstTrees = hz::MemberTrees::Builtin;
  std::uint32_t firstCrc = 0;
  try {
    hz::Decompressor(decompressOptionsOf(*run)).list(fileno(input.file), [&](const hz::Member& member) {
      const ListLine own{member.packedBytes,   member.length,  treeText(member, verbose),
                         member.frames,        member.ownFrames, member.previousFrames,
                         member.storedFrames,  hexText(member.crc)};
      ++members;
      if (members == 1) {
        firstTrees = member.trees;
        firstCrc = member.crc;
        line->tree = own.tree;
      }
      packed = saturatingSum(packed, saturatingSum(member.packedBytes, member.skippableBytes));
      line->original = saturatingSum(line->original, member.length);
      line->frames = saturatingSum(line->frames, member.frames);
      line->own = saturatingSum(line->own, member.ownFrames);
      line->previous = saturatingSum(line->previous, member.previousFrames);
      line->stored = saturatingSum(line->stored, member.storedFrames);
      if (member.trees != firstTrees) line->tree = "mixed";
      if (!verbose) return;
      if (members == 1) {
        first = own;
        return;
      }
      if (members == 2) printLine(verbose, first, shown + ":1");
      printLine(verbose, own, shown + ":" + std::to_string(member.number));
    });
  } catch (const Error& error) {
    reportHzError(run, error, shown, shown);
    return false;
  }
  line->packed = packedSizeOf(input, packed);
  if (verbose) line->crc = members == 1 ? hexText(firstCrc) : "-";
  return true;
}

void listInputs(HuffzRun* run) {
  const HuffzOptions& options = *run->options;
  const bool verbose = options.verbose;
  std::printf("%12s %12s %7s  %-*s ", "packed", "original", "ratio", treeWidth(verbose), "tree");
  if (verbose) std::printf("%8s %8s %8s %8s  %-8s  ", "frames", "own", "previous", "stored", "crc32");
  std::printf("name\n");
  ListLine total;
  int listed = 0;
  for (const std::string& name : options.files) {
    forEachInput(run, name, [&](const FilePlace& file) {
      run->job = shownName(file.name);
      ListLine line;
      if (!listFile(run, file, &line)) return;
      printLine(verbose, line, run->job);
      total.packed = saturatingSum(total.packed, line.packed);
      total.original = saturatingSum(total.original, line.original);
      total.frames = saturatingSum(total.frames, line.frames);
      total.own = saturatingSum(total.own, line.own);
      total.previous = saturatingSum(total.previous, line.previous);
      total.stored = saturatingSum(total.stored, line.stored);
      ++listed;
    });
  }
  run->job.clear();
  if (listed > 1) printLine(verbose, total, "(total)");
}

}  // namespace huff
