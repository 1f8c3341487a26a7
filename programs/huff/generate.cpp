// Generate mode: count the bytes of the text, build the Huffman tree of those
// counts, and save it as the tree file.  The compression that follows reads the
// tree back from that file, so what is compressed is exactly what was saved.
//
// The working array tree starts all zero, so the one byte that no node sets
// (the Node of the free node 511) is 0 and the same text always gives the same
// tree file, byte for byte.
#include "programs/huff/generate.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <algorithm>
#include <string>

#include "arraytree/treefile.h"
#include "common/ownedfile.h"
#include "files/blockreader.h"
#include "huffman/bytecount.h"
#include "huffman/fittree.h"
#include "huffman/rangecount.h"
#include "programs/common/fatal.h"
#include "programs/common/status.h"
#include "programs/common/threads.h"
#include "programs/huff/treereport.h"

namespace huff {

constexpr std::size_t COUNT_BLOCK = 1 << 17;

// Texts this large are counted in ranges side by side; below, one thread
// reading ahead of the counting is as fast.
constexpr std::uint64_t RANGE_COUNT_MIN_BYTES = std::uint64_t{16} << 20;
constexpr unsigned RANGE_COUNT_MAX_THREADS = 4;

static unsigned countingThreads(std::uint64_t size) {
  if (size < RANGE_COUNT_MIN_BYTES) return 1;
  return std::min(crewThreads(threadsAsked()), RANGE_COUNT_MAX_THREADS);
}

static void countText(std::FILE* text, std::uint64_t size, const char* textName, FrequencyTable* counts) {
  const unsigned threads = countingThreads(size);
  if (threads > 1) {
    WorkCrew crew(threads);
    const Failure counted = rangeCountAdd(fileno(text), size, crew, counts);
    if (counted.failed()) {
      fatalWithReason(std::string("generate read fail ") + textName, std::strerror(counted.error),
                      STATUS_GENERATE_UNREAD);
    }
    return;
  }
  BlockReader reader(text, COUNT_BLOCK);
  for (std::span<const std::uint8_t> block = reader.next(); !block.empty(); block = reader.next()) {
    byteCountAdd(counts, block);
  }
  if (reader.failed()) {
    fatalWithReason(std::string("generate read fail ") + textName, std::strerror(errno), STATUS_GENERATE_UNREAD);
  }
}

void generateTree(const char* treeName, const char* textName, AtomicOutput* savedTree, std::FILE* report) {
  OwnedFile text(std::fopen(textName, "rb"));
  // A text that does not open ends the run with its status alone.
  if (!text) fatalQuiet(STATUS_GENERATE_UNREAD);

  // The text is read twice, once here and once by the compression that
  // follows: a pipe or a terminal would give its bytes to the first reading only.
  struct stat status {};
  const bool known = fstat(fileno(text.get()), &status) == 0;
  if (known && !S_ISREG(status.st_mode)) {
    fatalWithReason(std::string("generate read fail ") + textName,
                    S_ISDIR(status.st_mode) ? std::strerror(EISDIR)
                                            : "the text is read twice, so it must be a regular file",
                    STATUS_GENERATE_UNREAD);
  }

  FrequencyTable counts{};
  countText(text.get(), known ? static_cast<std::uint64_t>(status.st_size) : 0, textName, &counts);
  text.reset();

  arrayTree work;
  if (fitArrayTree(counts, &work).failed()) fatalLine("out of memory", STATUS_FAILED);
  if (arrayTreeSaveCheckedPending(&work, treeName, savedTree) == 1) {
    std::fprintf(report, "Saved tree\n");
  } else {
    *savedTree = AtomicOutput{};
    std::fprintf(report, "mySaved tree FAILED\n");
  }
  std::fflush(report);
}

}  // namespace huff
