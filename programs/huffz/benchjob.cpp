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

#include "programs/huffz/facecalls.h"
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

// The seconds of the fastest of the runs of work in at least seconds (once at
// least).
double fastest(unsigned seconds, const std::function<void()>& work) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  double best = 0;
  for (bool first = true; first || Clock::now() - start < std::chrono::seconds(seconds); first = false) {
    const Clock::time_point begin = Clock::now();
    work();
    const double took = std::chrono::duration<double>(Clock::now() - begin).count();
    if (first || took < best) best = took;
  }
  return best;
}

[[noreturn]] void throwSystem(const char* what) {
  const int error = errno;
  throw Error(ErrorCode::System, what + std::string(std::strerror(error)), error);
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

void benchJob(HuffzRun* run, const FilePlace& place) {
  const HuffzOptions& options = *run->options;
  const std::string shown = shownName(place.name);
  InputFile input;
  if (!openInput(run, place, &input)) return;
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
  const hz::Decompressor decompressor(decompressOptionsOf(*run));
  for (int level = first; level <= last; ++level) {
    std::uint64_t packedBytes = 0;
    double packSeconds = 0;
    double expandSeconds = 0;
    try {
      // One crew for every run of a level, as a job has one for its file.
      hz::Compressor compressor(compressOptionsOf(*run, level));
      packSeconds = fastest(seconds, [&] {
        std::rewind(text.get());
        if (!emptied(packed.get())) throwSystem("no memory to hold it: ");
        packedBytes = compressor.compress(fileno(text.get()), fileno(packed.get())).packed;
      });
      expandSeconds = fastest(seconds, [&] {
        std::rewind(packed.get());
        if (!emptied(expanded.get())) throwSystem("no memory to hold it: ");
        decompressor.decompress(fileno(packed.get()), fileno(expanded.get()));
      });
    } catch (const Error& error) {
      reportHzError(run, error, shown, shown);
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
