// -l: what the headers say, one line a file, in the manner of gzip -l.  Only
// the headers are read; -t is what checks the data.
#include <cinttypes>
#include <cstdio>

#include "app/files.h"
#include "app/jobs.h"
#include "hz/format.h"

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
  // Reached only by a value that matches none of the cases.
  return "?";
}

static void printLine(std::uint64_t packed, std::uint64_t original, const char* tree, const std::string& name) {
  std::printf("%12" PRIu64 " %12" PRIu64 " %7s  %-8s %s\n", packed, original, percentOf(packed, original).c_str(),
              tree, name.c_str());
}

// All names are looked at before anything is printed, so one "-" among them refuses the whole
// listing without a heading or a partial table.
void listFiles(HuffzRun* run) {
  for (const std::string& name : run->options->files) {
    if (name == "-") {
      reportError(run, "", "-l lists files only, not standard input");
      return;
    }
  }
  std::printf("%12s %12s %7s  %-8s %s\n", "packed", "original", "ratio", "tree", "name");
  std::uint64_t totalPacked = 0;
  std::uint64_t totalOriginal = 0;
  int listed = 0;
  for (const std::string& name : run->options->files) {
    // Declared inside the loop, so each file is closed before the next is opened.
    InputFile input;
    if (!openInput(run, name, &input)) continue;
    huff::HzHeader header;
    if (const huff::HzResult read = huff::hzReadHeader(input.file, &header); !read.ok()) {
      reportError(run, name, faultText(read));
      continue;
    }
    // The packed size is that of the whole file on disk, while the original size is what its
    // header states.
    const auto packed = static_cast<std::uint64_t>(input.status.st_size);
    printLine(packed, header.length, treeKindName(header.tree), name);
    totalPacked += packed;
    totalOriginal += header.length;
    ++listed;
  }
  // Files that failed are in neither the sums nor the count: of three names with one unreadable,
  // listed is 2 and the total covers those two. A single line gets no total.
  if (listed > 1) printLine(totalPacked, totalOriginal, "", "(total)");
}
