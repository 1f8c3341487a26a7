// Inputs and outputs of huffz (see files.h).  Outputs go through the
// complete-or-nothing files of files/atomicfile.h, so a failed or damaged job
// never leaves a partial file or replaces an old one.
#include "app/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace huff;

// The name must be longer than the suffix and the character before the suffix must not be a slash,
// so a bare suffix, alone or as the last part of a path, does not count: something has to be left
// as a file name once the suffix is taken off.
bool hasHzSuffix(const std::string& name) {
  const std::size_t suffix = std::strlen(HZ_SUFFIX);
  return name.size() > suffix && name.compare(name.size() - suffix, suffix, HZ_SUFFIX) == 0 &&
         name[name.size() - suffix - 1] != '/';
}

// Standard input is borrowed, not owned, so it stays open; every other stream is closed here, also
// after openInput has failed half-way.
InputFile::~InputFile() {
  if (file != nullptr && file != stdin) std::fclose(file);
}

bool openInput(HuffzRun* run, const std::string& name, InputFile* input) {
  input->name = name;
  input->file = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (input->file == nullptr) {
    reportError(run, name, std::strerror(errno));
    return false;
  }
  // The status is taken from the open descriptor rather than from the name, so it describes the
  // very file being read. beginOutput and copyAttributes rely on it later.
  if (fstat(fileno(input->file), &input->status) != 0) {
    reportError(run, shownName(name), std::strerror(errno));
    return false;
  }
  // Opening a directory for reading can succeed, so it has to be refused here, before a read fails
  // on it.
  if (S_ISDIR(input->status.st_mode)) {
    reportError(run, shownName(name), "is a directory, ignored");
    return false;
  }
  input->regular = S_ISREG(input->status.st_mode);
  return true;
}

std::FILE* unnamedTemporary() {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  pattern += "/huffz-XXXXXX";
  // mkstemp writes the chosen name into pattern itself, which is why the unlink below removes the
  // right file.
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // With the name gone, the file lives only as long as its descriptor, so it disappears however
  // the process ends.
  unlink(pattern.c_str());
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) close(fd);
  return file;
}

FileOutput::~FileOutput() {
  if (file != nullptr) std::fclose(file);
  if (open) atomicOutputAbandon(&atomic);
}

// Device and inode are compared, not names, so another path, a hard link or a symbolic link to the
// input is recognised.
static bool sameFile(const struct stat& input, const std::string& name) {
  struct stat output {};
  return stat(name.c_str(), &output) == 0 && output.st_dev == input.st_dev && output.st_ino == input.st_ino;
}

bool beginOutput(HuffzRun* run, const InputFile& input, const std::string& outputName, FileOutput* output) {
  struct stat existing {};
  if (input.name != "-" && sameFile(input.status, outputName)) {
    reportError(run, outputName, "is the input itself; not overwritten");
    return false;
  }
  // lstat does not follow links, so a symbolic link whose target is absent also counts as
  // existing. The check against the input above holds even with force.
  if (!run->options->force && lstat(outputName.c_str(), &existing) == 0) {
    reportError(run, outputName, "already exists; not overwritten (use -f to overwrite)");
    return false;
  }
  if (atomicOutputBegin(&output->atomic, outputName.c_str(), OutputRules{.replaceName = true}) != 1) {
    reportError(run, outputName, std::strerror(errno));
    return false;
  }
  // Set before the stream is asked for, so that if there is none the destructor still abandons the
  // output.
  output->open = true;
  output->file = atomicOutputStream(&output->atomic);
  if (output->file == nullptr) {
    reportError(run, outputName, std::strerror(errno));
    return false;
  }
  return true;
}

// Best effort, as gzip does: an output that cannot take them is still complete.
static void copyAttributes(const InputFile& input, std::FILE* file) {
  if (input.name == "-" || !input.regular) return;
  const int fd = fileno(file);
  if (fchmod(fd, input.status.st_mode & 07777) != 0) return;
  const struct timespec times[2] = {input.status.st_atim, input.status.st_mtim};
  futimens(fd, times);
}

bool commitOutput(HuffzRun* run, const InputFile& input, FileOutput* output) {
  const std::string& name = output->atomic.finalName;
  // The times are set last of all, after the last write has been flushed.
  if (output->atomic.kind != AtomicOutput::Kind::Named && std::fflush(output->file) == 0) {
    copyAttributes(input, output->file);
  }
  // A close does not report a write that failed before it, so the error flag is asked first.
  const bool failed = std::ferror(output->file) != 0;
  // fclose may change errno, so the reason for an earlier write failure is kept and put back
  // below.
  const int error = errno;
  const bool closed = std::fclose(output->file) == 0;
  // The stream is gone even when fclose fails; null keeps the destructor from closing it twice.
  output->file = nullptr;
  if (failed) errno = error;
  if (failed || !closed) {
    reportError(run, name, std::string("write failed: ") + std::strerror(errno));
    return false;
  }
  // Up to here a failure leaves open set and the destructor abandons the output; from here its
  // fate belongs to the commit.
  output->open = false;
  if (atomicOutputCommit(&output->atomic) != 1) {
    reportError(run, name, std::string("write failed: ") + std::strerror(errno));
    return false;
  }
  return true;
}

void removeInput(HuffzRun* run, const InputFile& input) {
  if (input.name == "-" || !run->options->removeInput) return;
  if (unlink(input.name.c_str()) != 0) reportError(run, input.name, std::string("not removed: ") + std::strerror(errno));
}
