// The benchmark of one file (see benchjob.h).
//
// The text, the packed file and the expansion are files in memory
// (memfd_create): the very entry points of a job pack and expand them, frames
// read at their offsets on every thread as from a file on disk, with no disk
// in the way.  Each direction runs again and again for at least the seconds
// of -i (once at least), and the fastest run counts, as a run that no other
// work on the machine slowed.  The expansion is compared with the text byte
// for byte once it is timed.
#include "programs/huffz/benchjob.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "codec/workcrew.h"
#include "hz/expand.h"
#include "programs/huffz/compressjob.h"
#include "programs/huffz/dictionary.h"
#include "programs/huffz/jobfiles.h"

namespace huff {

namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using MemoryFile = std::unique_ptr<std::FILE, CloseFile>;

// An empty file in memory, open for reading and writing; null with errno set.
MemoryFile memoryFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) close(fd);
  return MemoryFile(file);
}

// Empties file for the next run.
bool emptied(std::FILE* file) {
  std::rewind(file);
  return ftruncate(fileno(file), 0) == 0;
}

// The fastest of the runs of work in at least seconds (once at least); a
// failure of a run ends the timing with its result.
Failure fastest(unsigned seconds, const std::function<Failure()>& work, double* best) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  *best = 0;
  for (bool first = true; first || Clock::now() - start < std::chrono::seconds(seconds); first = false) {
    const Clock::time_point begin = Clock::now();
    HUFF_FORWARD_IF_FAILED(work());
    const double took = std::chrono::duration<double>(Clock::now() - begin).count();
    if (first || took < *best) *best = took;
  }
  return {};
}

// Whether two files in memory hold the same bytes.
bool sameBytes(std::FILE* a, std::FILE* b, std::uint64_t length) {
  if (length == 0) return true;
  void* left = mmap(nullptr, length, PROT_READ, MAP_SHARED, fileno(a), 0);
  void* right = mmap(nullptr, length, PROT_READ, MAP_SHARED, fileno(b), 0);
  const bool same = left != MAP_FAILED && right != MAP_FAILED && std::memcmp(left, right, length) == 0;
  if (left != MAP_FAILED) munmap(left, length);
  if (right != MAP_FAILED) munmap(right, length);
  return same;
}

double megabytesPerSecond(std::uint64_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0;
}

}  // namespace

void benchJob(HuffzRun* run, const std::string& name) {
  const HuffzOptions& options = *run->options;
  const std::string shown = shownName(name);
  InputFile input;
  if (!openInput(run, name, &input)) return;
  const MemoryFile text = memoryFile("huffz-text");
  const MemoryFile packed = memoryFile("huffz-packed");
  const MemoryFile expanded = memoryFile("huffz-expanded");
  if (!text || !packed || !expanded) {
    reportError(run, shown, std::string("no memory to hold it: ") + std::strerror(errno));
    return;
  }
  std::uint64_t length = 0;
  {
    std::array<char, 1 << 16> block;
    for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), input.file)) > 0; length += got) {
      if (std::fwrite(block.data(), 1, got, text.get()) != got) {
        reportError(run, shown, std::string("no memory to hold it: ") + std::strerror(errno));
        return;
      }
    }
    if (std::ferror(input.file) != 0 || std::fflush(text.get()) != 0) {
      reportError(run, shown, std::string("read failed: ") + std::strerror(errno));
      return;
    }
  }

  const unsigned seconds = options.benchSeconds.value_or(3);
  const int first = options.benchFirst.value_or(huffzLevel(options));
  const int last = options.benchLast.value_or(first);
  // One crew for every level and run, as a job has one for its file.
  WorkCrew crew(*options.threads);
  HzExpandOptions expandOptions;
  expandOptions.threads = *options.threads;
  for (int level = first; level <= last; ++level) {
    std::uint64_t packedBytes = 0;
    double packSeconds = 0;
    Failure result = fastest(seconds, [&]() -> Failure {
      std::rewind(text.get());
      if (!emptied(packed.get())) return Failure{Failed::Write, errno};
      HzTextScan scan;
      HUFF_FORWARD_IF_FAILED(scanForPacking(options, level, text.get(), nullptr, crew, &scan));
      std::rewind(text.get());
      HUFF_FORWARD_IF_FAILED(packScanned(*run, text.get(), &scan, packed.get(), crew, nullptr, &packedBytes));
      if (std::fflush(packed.get()) != 0) return Failure{Failed::Write, errno};
      return {};
    }, &packSeconds);
    double expandSeconds = 0;
    bool treeGiven = true;
    if (!result.failed()) {
      result = fastest(seconds, [&]() -> Failure {
        std::rewind(packed.get());
        if (!emptied(expanded.get())) return Failure{Failed::Write, errno};
        HzHeader header;
        HUFF_FORWARD_IF_FAILED(hzReadHeader(packed.get(), &header));
        if (!takeNamedTree(run, shown, &header)) {
          treeGiven = false;
          return Failure{Failed::Read};
        }
        expandOptions.namedTree = namedTreeOf(*run);
        HUFF_FORWARD_IF_FAILED(hzExpand(packed.get(), header, expanded.get(), expandOptions));
        if (std::fflush(expanded.get()) != 0) return Failure{Failed::Write, errno};
        return {};
      }, &expandSeconds);
    }
    if (!treeGiven) return;
    if (result.failed()) {
      reportError(run, shown, hzFaultWords(result));
      return;
    }
    if (!sameBytes(text.get(), expanded.get(), length)) {
      reportError(run, shown, "level " + std::to_string(level) + " expands to other bytes than it packed");
      return;
    }
    const double ratio = packedBytes > 0 ? static_cast<double>(length) / static_cast<double>(packedBytes) : 0.0;
    std::printf("%2d#%-20s :%12" PRIu64 " ->%12" PRIu64 " (x%.3f), %8.1f MB/s, %8.1f MB/s\n", level, shown.c_str(),
                length, packedBytes, ratio, megabytesPerSecond(length, packSeconds),
                megabytesPerSecond(length, expandSeconds));
    std::fflush(stdout);
  }
}

}  // namespace huff
