// Compressing one input into an .hz file, through the library's Compressor.
//
// A regular file is read twice: once to count its bytes (the frames and
// their trees, or the one fitted tree, and the length and CRC-32 of the
// header) and once to code it.  Anything else (standard input from a pipe, a
// FIFO) is read once, and packed a member for each window of it as it comes,
// so that the output follows the input and nothing is kept on the disk.
// What is huffz's own is around it: which files, the output's name and
// rules, the messages.
//
// A run over a folder that a run before packed in part (one cut short, or
// a daily `huffz -r logs` from cron) leaves each file whose FILE.hz already
// holds it as it is, with a note, rather than failing once for each: the
// output holds it when it is a regular .hz file whose members add up to the
// input's length and which has the input's modification time, as every
// output takes it from its input (rsync's quick check, on the times huffz
// itself set).  With --rm such an input is removed only once the .hz file
// has been expanded and checked, and the CRC-32 of the input read again is
// the one its headers give.
#include "programs/huffz/compressjob.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

#include "hz/crc32.h"
#include "programs/common/progress.h"
#include "programs/huffz/facecalls.h"
#include "programs/huffz/jobfiles.h"
#include "programs/huffz/testpoint.h"

namespace huff {

namespace {

// Closes a descriptor when it goes.
struct OwnedDescriptor {
  int fd = -1;
  ~OwnedDescriptor() {
    if (fd >= 0) close(fd);
  }
};

// The CRC-32 of the rest of a file from where fd stands; false when it
// cannot be read.
bool crcOfRest(int fd, std::uint32_t* crc) {
  std::vector<std::uint8_t> block(std::size_t{1} << 20);
  *crc = 0;
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    *crc = crc32Update(*crc, std::span(block.data(), static_cast<std::size_t>(got)));
  }
}

// Whether the file at place already holds input packed (see above);
// checked, with the input read again, when the input is then removed.
bool holdsPackingOf(const HuffzRun& run, const InputFile& input, const FilePlace& place, bool checked) {
  if (!input.regular) return false;
  OwnedDescriptor packed{
      openat(place.folder, place.base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat status {};
  if (packed.fd < 0 || fstat(packed.fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const timespec& made = status.st_mtim;
  const timespec& original = input.status.st_mtim;
  if (made.tv_sec != original.tv_sec || made.tv_nsec != original.tv_nsec) return false;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  try {
    const hz::Decompressor decompressor(decompressOptionsOf(run));
    decompressor.list(packed.fd, [&](const hz::Member& member) {
      crc = crc32Combine(crc, member.crc, member.length);
      length += member.length;
    });
    if (length != static_cast<std::uint64_t>(input.status.st_size)) return false;
    if (!checked) return true;
    if (lseek(packed.fd, 0, SEEK_SET) != 0) return false;
    decompressor.check(packed.fd);
  } catch (const Error& error) {
    if (error.code() == ErrorCode::OutOfMemory) throw std::bad_alloc();
    return false;
  }
  OwnedDescriptor again{
      openat(input.place.folder, input.place.base.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat reread {};
  std::uint32_t crcNow = 0;
  return again.fd >= 0 && fstat(again.fd, &reread) == 0 && reread.st_dev == input.status.st_dev &&
         reread.st_ino == input.status.st_ino && crcOfRest(again.fd, &crcNow) && crcNow == crc;
}

}  // namespace

void compressJob(HuffzRun* run, const FilePlace& place) {
  const HuffzOptions& options = *run->options;
  const std::string& name = place.name;
  const bool isStdin = name == "-";
  const bool toStdout = options.toStdout || (isStdin && options.outputName.empty());
  const std::string shown = shownName(name);
  if (toStdout && !options.force && isatty(STDOUT_FILENO) == 1) {
    reportError(run, "", "compressed data not written to a terminal (use -f to force)");
    return;
  }
  if (const std::size_t suffix = packedSuffixLength(options, name);
      !isStdin && !toStdout && options.outputName.empty() && suffix > 0 && !options.force) {
    reportNote(*run, name, "already has the " + name.substr(name.size() - suffix) + " suffix, left unchanged");
    return;
  }
  InputFile input;
  if (!openInput(run, place, &input, isStdin || readsAnyInput(options))) return;
  // The output is checked and prepared before anything of the input is read:
  // a refused run leaves a pipe's data to whoever reads it next.
  HeldFolder outputFolder;
  FilePlace outputPlace;
  FileOutput output;
  if (!toStdout) {
    if (!options.outputName.empty()) {
      if (!placeOfName(run, options.outputName, &outputFolder, &outputPlace)) return;
    } else {
      outputPlace = besidePlace(place, place.base + options.suffix);
      if (!options.force && holdsPackingOf(*run, input, outputPlace, options.removeInput)) {
        const std::string packedAs = "already packed as " + shownName(outputPlace.name);
        reportNote(*run, name, packedAs + (options.removeInput ? ", removed" : ", left unchanged"));
        removeInput(run, input);
        return;
      }
    }
    if (!beginOutput(run, input, outputPlace, &output)) return;
  }
  const std::string& outputName = outputPlace.name;

  ProgressLine progress;
  hz::Sizes sizes;
  try {
    // The one crew of the job's threads, started once for both readings.
    hz::Compressor compressor(compressOptionsOf(*run, huffzLevel(options), &progress));
    const int packed = toStdout ? STDOUT_FILENO : fileno(output.file);
    if (input.regular) {
      sizes.text = compressor.scan(fileno(input.file));
      testPoint("between-passes");
      if (showsProgress(options)) progressBegin(&progress, shown, inputBytesLeft(input), "huffz");
      sizes.packed = compressor.writeTo(packed);
    } else {
      // Read once, a member a window as it comes.
      if (showsProgress(options)) progressBegin(&progress, shown, std::nullopt, "huffz");
      sizes = compressor.compress(fileno(input.file), packed);
    }
    progressEnd(&progress);
  } catch (const Error& error) {
    progressEnd(&progress);
    reportHzError(run, error, shown, toStdout ? shown : outputName);
    return;
  }
  if (!toStdout && !commitOutput(run, input, &output)) return;

  // A packed file larger than its input is no fault (a tiny file, or one
  // already compressed): -v shows it, as gzip and zstd do.
  reportVerbose(*run, shown + ": " + sizesLine(sizes.text, sizes.packed));
  if (!toStdout) removeInput(run, input);
}

}  // namespace huff
