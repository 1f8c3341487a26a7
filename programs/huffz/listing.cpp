// -l: what the headers say, one line a file, in the manner of gzip -l.  Only
// the headers are read; -t is what checks the data.  Standard input is listed
// as any other input; its packed size, which no size on disk tells, is counted
// by reading it to its end.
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
  }
  return "?";
}

static void printLine(std::uint64_t packed, std::uint64_t original, const char* tree, const std::string& name) {
  std::printf("%12" PRIu64 " %12" PRIu64 " %7s  %-8s %s\n", packed, original, percentOf(packed, original).c_str(),
              tree, name.c_str());
}

static std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The size of the packed file: its size on disk, or for anything else the
// header and the bytes that follow it, read and counted; false (errno set)
// when that reading fails.
static bool packedSizeOf(const InputFile& input, const huff::HzHeader& header, std::uint64_t* packed) {
  if (input.regular) {
    *packed = static_cast<std::uint64_t>(input.status.st_size);
    return true;
  }
  *packed = huff::hzHeaderBytes(header.tree);
  std::array<unsigned char, 1 << 16> scratch;
  for (std::size_t got; (got = std::fread(scratch.data(), 1, scratch.size(), input.file)) > 0;) {
    *packed = saturatingSum(*packed, got);
  }
  return std::ferror(input.file) == 0;
}

void listInputs(HuffzRun* run) {
  const HuffzOptions& options = *run->options;
  std::printf("%12s %12s %7s  %-8s %s\n", "packed", "original", "ratio", "tree", "name");
  std::uint64_t totalPacked = 0;
  std::uint64_t totalOriginal = 0;
  int listed = 0;
  for (const std::string& name : options.files) {
    const std::string shown = shownName(name);
    run->job = shown;
    if (name == "-" && !options.force && isatty(STDIN_FILENO) == 1) {
      reportError(run, "", "compressed data not read from a terminal (use -f to force)");
      continue;
    }
    InputFile input;
    if (!openInput(run, name, &input)) continue;
    huff::HzHeader header;
    if (const huff::Failure read = huff::hzReadHeader(input.file, &header); read.failed()) {
      reportError(run, shown, faultText(read));
      continue;
    }
    std::uint64_t packed = 0;
    if (!packedSizeOf(input, header, &packed)) {
      reportError(run, shown, faultText(huff::Failure{huff::Failed::Read, errno}));
      continue;
    }
    printLine(packed, header.length, treeKindName(header.tree), shown);
    totalPacked = saturatingSum(totalPacked, packed);
    totalOriginal = saturatingSum(totalOriginal, header.length);
    ++listed;
  }
  run->job.clear();
  if (listed > 1) printLine(totalPacked, totalOriginal, "", "(total)");
}

}  // namespace huff
