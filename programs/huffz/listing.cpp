// -l: what the headers say, one line a file, in the manner of gzip -l.  Only
// the headers are read (with -v, the frames' too); -t is what checks the data.
// Standard input is listed as any other input; its packed size, which no size
// on disk tells, is counted by reading it to its end.
//
// The totals add what the headers claim, and a damaged header can claim up to
// 2^64 - 1 bytes: they stop at that value rather than wrap to a small one.
#include "programs/huffz/listing.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "hz/format.h"
#include "programs/huffz/inputs.h"
#include "programs/huffz/jobfiles.h"

namespace huff {

static const char* treeKindName(huff::HzTreeKind kind) {
  switch (kind) {
    case huff::HzTreeKind::Builtin:
      return "builtin";
    case huff::HzTreeKind::Fitted:
      return "fitted";
    case huff::HzTreeKind::File:
      return "file";
    case huff::HzTreeKind::Framed:
      return "framed";
    case huff::HzTreeKind::Named:
      return "named";
  }
  return "?";
}

// A line of -l; with -v, the frames and the CRC-32 (empty for the totals).
struct ListLine {
  std::uint64_t packed = 0;
  std::uint64_t original = 0;
  std::string tree;
  std::uint64_t frames = 0;
  std::string crc;
};

// With -v the tree column has room for a named tree's identifier.
static int treeWidth(bool verbose) { return verbose ? 14 : 8; }

static void printLine(bool verbose, const ListLine& line, const std::string& name) {
  std::printf("%12" PRIu64 " %12" PRIu64 " %7s  %-*s ", line.packed, line.original,
              percentOf(line.packed, line.original).c_str(), treeWidth(verbose), line.tree.c_str());
  if (verbose) std::printf("%8" PRIu64 "  %-8s  ", line.frames, line.crc.c_str());
  std::printf("%s\n", name.c_str());
}

static std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The size of the packed file: its size on disk, or for anything else the
// header, the bytes already read past it and those that follow, read and
// counted; false (errno set) when that reading fails.
static bool packedSizeOf(const InputFile& input, const huff::HzHeader& header, std::uint64_t readPast,
                         std::uint64_t* packed) {
  if (input.regular) {
    *packed = static_cast<std::uint64_t>(input.status.st_size);
    return true;
  }
  *packed = saturatingSum(huff::hzHeaderBytes(header.tree), readPast);
  std::array<unsigned char, 1 << 16> scratch;
  for (std::size_t got; (got = std::fread(scratch.data(), 1, scratch.size(), input.file)) > 0;) {
    *packed = saturatingSum(*packed, got);
  }
  return std::ferror(input.file) == 0;
}

// One file's line; false (reported) when it cannot be listed.  With -v its
// frames are walked, their headers read and their streams passed over.
static bool listFile(HuffzRun* run, const std::string& name, ListLine* line) {
  const std::string shown = shownName(name);
  if (name == "-" && !run->options->force && isatty(STDIN_FILENO) == 1) {
    reportError(run, "", "compressed data not read from a terminal (use -f to force)");
    return false;
  }
  InputFile input;
  if (!openInput(run, name, &input)) return false;
  huff::HzHeader header;
  if (const huff::Failure read = huff::hzReadHeader(input.file, &header); read.failed()) {
    reportError(run, shown, hzFaultWords(read));
    return false;
  }
  std::uint64_t walked = 0;
  if (run->options->verbose) {
    huff::HzFrameWalk walk(input.file, header);
    for (huff::HzFrameRecord frame; !walk.done();) {
      if (const huff::Failure next = walk.next(&frame); next.failed()) {
        reportError(run, shown, hzFaultWords(next));
        return false;
      }
      ++line->frames;
      walked = saturatingSum(walked, saturatingSum(frame.headerBytes, frame.streamBytes));
    }
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08" PRIx32, header.crc);
    line->crc = crc;
  }
  if (!packedSizeOf(input, header, walked, &line->packed)) {
    reportError(run, shown, hzFaultWords(huff::Failure{huff::Failed::Read, errno}));
    return false;
  }
  line->original = header.length;
  line->tree = treeKindName(header.tree);
  if (header.tree == huff::HzTreeKind::Named && run->options->verbose) {
    line->tree.append(1, ':');
    line->tree.append(hzTreeIdText(header.treeId));
  }
  return true;
}

void listInputs(HuffzRun* run) {
  const HuffzOptions& options = *run->options;
  const bool verbose = options.verbose;
  std::printf("%12s %12s %7s  %-*s ", "packed", "original", "ratio", treeWidth(verbose), "tree");
  if (verbose) std::printf("%8s  %-8s  ", "frames", "crc32");
  std::printf("name\n");
  ListLine total;
  int listed = 0;
  for (const std::string& name : options.files) {
    forEachInput(run, name, [&](const std::string& file) {
      run->job = shownName(file);
      ListLine line;
      if (!listFile(run, file, &line)) return;
      printLine(verbose, line, run->job);
      total.packed = saturatingSum(total.packed, line.packed);
      total.original = saturatingSum(total.original, line.original);
      total.frames = saturatingSum(total.frames, line.frames);
      ++listed;
    });
  }
  run->job.clear();
  if (listed > 1) printLine(verbose, total, "(total)");
}

}  // namespace huff
