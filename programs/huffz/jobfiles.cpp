// Inputs and outputs of huffz (see jobfiles.h).  Outputs go through the
// complete-or-nothing files of files/atomicfile.h, so a failed or damaged job
// never leaves a partial file or replaces an old one.
#include "programs/huffz/jobfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "programs/common/signals.h"
#include "programs/huffz/testpoint.h"

namespace huff {

static constexpr char ALREADY_EXISTS[] = "already exists; not overwritten (use -f to overwrite)";

static bool endsIn(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         name[name.size() - suffix.size() - 1] != '/';
}

std::size_t packedSuffixLength(const HuffzOptions& options, const std::string& name) {
  std::size_t length = 0;
  for (const std::string& suffix : {options.suffix, std::string(HZ_SUFFIX)}) {
    if (endsIn(name, suffix) && suffix.size() > length) length = suffix.size();
  }
  return length;
}

bool readsAnyInput(const HuffzOptions& options) {
  return options.toStdout || options.force || options.train || options.mode == HuffzMode::Test ||
         options.mode == HuffzMode::List;
}

bool showsProgress(const HuffzOptions& options) { return !options.quiet && !options.noProgress; }

InputFile::~InputFile() {
  if (file != nullptr && file != stdin) std::fclose(file);
}

HeldFolder::~HeldFolder() { hold(-1); }

void HeldFolder::hold(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

FilePlace besidePlace(const FilePlace& place, const std::string& base) {
  return FilePlace{place.folder, base, place.name.substr(0, place.name.size() - place.base.size()) + base};
}

bool placeOfName(HuffzRun* run, const std::string& name, HeldFolder* folder, FilePlace* place) {
  const std::size_t slash = name.rfind('/');
  const std::string folderName = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (base.empty()) {
    reportError(run, name, std::strerror(EISDIR));
    return false;
  }
  int fd = open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reportError(run, name, std::strerror(errno));
    return false;
  }
  folder->hold(fd);
  *place = FilePlace{fd, base, name};
  return true;
}

// Why an input of this kind is ignored, or null.
static const char* ignoredKind(const struct stat& status, bool anyKind) {
  if (S_ISDIR(status.st_mode)) return DIRECTORY_IGNORED;
  if (!S_ISREG(status.st_mode) && !anyKind) return NOT_REGULAR_IGNORED;
  return nullptr;
}

// The named input, looked at before it is opened (an open would let a FIFO's
// writer go on and lose its data), then opened and looked at again: -1
// (reported) when it is refused.  named is what the name itself was: the
// symbolic link that was followed, or the file opened.
static int openNamedInput(HuffzRun* run, const FilePlace& place, bool anyKind, struct stat* status,
                          struct stat* named) {
  const std::string& name = place.name;
  const char* base = place.base.c_str();
  const bool linked = fstatat(place.folder, base, named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(named->st_mode);
  if (linked && !anyKind) {
    reportWarning(run, name, SYMBOLIC_LINK_IGNORED);
    return -1;
  }
  if (fstatat(place.folder, base, status, 0) != 0) {
    reportError(run, name, std::strerror(errno));
    return -1;
  }
  if (const char* ignored = ignoredKind(*status, anyKind)) {
    reportWarning(run, name, ignored);
    return -1;
  }
  // A FIFO is opened waiting for its writer (opened without waiting and
  // then again, it would let a waiting writer go on and then lose its data);
  // anything else without waiting, so that a name given to a FIFO meanwhile
  // does not hold the run.
  // A link put in the name's place since is not followed unless anyKind.
  const bool fifo = S_ISFIFO(status->st_mode);
  const int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (fifo ? 0 : O_NONBLOCK) | (anyKind ? 0 : O_NOFOLLOW);
  const int fd = openat(place.folder, base, flags);
  if (fd < 0 && errno == ELOOP && !anyKind) {
    reportWarning(run, name, SYMBOLIC_LINK_IGNORED);
    return -1;
  }
  if (fd < 0 || fstat(fd, status) != 0 || (!fifo && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
    reportError(run, name, std::strerror(errno));
    if (fd >= 0) close(fd);
    return -1;
  }
  if (const char* ignored = ignoredKind(*status, anyKind)) {
    reportWarning(run, name, ignored);
    close(fd);
    return -1;
  }
  if (!linked) *named = *status;
  return fd;
}

bool openInput(HuffzRun* run, const FilePlace& place, InputFile* input, bool anyKind) {
  input->place = place;
  input->name = place.name;
  const std::string& name = place.name;
  if (name == "-") {
    input->file = stdin;
    if (fstat(STDIN_FILENO, &input->status) != 0) {
      reportError(run, shownName(name), std::strerror(errno));
      return false;
    }
    if (S_ISDIR(input->status.st_mode)) {
      reportWarning(run, shownName(name), DIRECTORY_IGNORED);
      return false;
    }
  } else {
    const int fd = openNamedInput(run, place, anyKind, &input->status, &input->named);
    if (fd < 0) return false;
    input->file = fdopen(fd, "rb");
    if (input->file == nullptr) {
      reportError(run, name, std::strerror(errno));
      close(fd);
      return false;
    }
  }
  input->regular = S_ISREG(input->status.st_mode);
  return true;
}

std::optional<std::uint64_t> inputBytesLeft(const InputFile& input) {
  if (!input.regular) return std::nullopt;
  const off_t at = lseek(fileno(input.file), 0, SEEK_CUR);
  const auto size = static_cast<std::uint64_t>(input.status.st_size);
  if (at < 0 || static_cast<std::uint64_t>(at) > size) return std::nullopt;
  return size - static_cast<std::uint64_t>(at);
}

FileOutput::~FileOutput() {
  if (file != nullptr) std::fclose(file);
}

static bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool beginOutput(HuffzRun* run, const InputFile& input, const FilePlace& place, FileOutput* output) {
  const std::string& outputName = place.name;
  const char* base = place.base.c_str();
  struct stat existing {};
  if (input.name != "-" && fstatat(place.folder, base, &existing, 0) == 0 && sameFile(existing, input.status)) {
    reportError(run, outputName, "is the input itself; not overwritten");
    return false;
  }
  if (!run->options->force && fstatat(place.folder, base, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    reportError(run, outputName, ALREADY_EXISTS);
    return false;
  }
  const OutputRules rules{.replaceName = true,
                          .exclusive = !run->options->force,
                          .durable = run->options->removeInput && input.name != "-"};
  if (output->atomic.beginIn(place.folder, base, outputName.c_str(), rules) != 1) {
    reportError(run, outputName, std::strerror(errno));
    return false;
  }
  output->file = atomicOutputStream(output->atomic.get());
  if (output->file == nullptr) {
    reportError(run, outputName, std::strerror(errno));
    return false;
  }
  // The output of a named file takes its permissions at the commit; until
  // then it is its owner's alone, so a private input is never readable by
  // others through its output while that is written.
  const bool temporary = output->atomic->kind == AtomicOutput::Kind::Temporary;
  if (temporary && input.name != "-" && input.regular && fchmod(fileno(output->file), S_IRUSR | S_IWUSR) != 0) {
    reportError(run, outputName, std::strerror(errno));
    return false;
  }
  testPoint("output-created");
  return true;
}

// Best effort, as gzip does: an output that cannot take them is still
// complete.  The owner and group come first, since a change of owner clears
// set-ID bits; where neither the owner nor the group can be set, the group of
// the output is not the input's, and gets no more than others do.
static void copyAttributes(const InputFile& input, std::FILE* file) {
  if (input.name == "-" || !input.regular) return;
  const int fd = fileno(file);
  struct stat made {};
  if (fstat(fd, &made) != 0) return;
  mode_t mode = input.status.st_mode & 07777 & ~(S_ISUID | S_ISGID);
  const uid_t owner = input.status.st_uid;
  const gid_t group = input.status.st_gid;
  if ((made.st_uid != owner || made.st_gid != group) && fchown(fd, owner, group) != 0 &&
      fchown(fd, static_cast<uid_t>(-1), group) != 0) {
    mode = (mode & ~S_IRWXG) | (mode & S_IRWXG & ((mode & S_IRWXO) << 3));
  }
  if (fchmod(fd, mode) != 0) return;
  const struct timespec times[2] = {input.status.st_atim, input.status.st_mtim};
  futimens(fd, times);
}

bool commitOutput(HuffzRun* run, const InputFile& input, FileOutput* output) {
  const std::string& name = output->atomic->finalName;
  // The times are set last of all, after the last write has been flushed.
  if (output->atomic->kind != AtomicOutput::Kind::Named && std::fflush(output->file) == 0) {
    copyAttributes(input, output->file);
  }
  // A close does not report a write that failed before it, so the error flag is asked first.
  const bool failed = std::ferror(output->file) != 0;
  const int error = errno;
  const bool closed = std::fclose(output->file) == 0;
  output->file = nullptr;
  if (failed) errno = error;
  if (failed || !closed) {
    endOnBrokenPipe(errno);
    reportError(run, name, std::string("write failed: ") + std::strerror(errno));
    return false;
  }
  testPoint("output-commit");
  const bool exclusive = output->atomic->rules.exclusive;
  if (output->atomic.commit() != 1) {
    if (errno == EEXIST && exclusive) {
      reportError(run, name, ALREADY_EXISTS);
    } else {
      reportError(run, name, std::string("write failed: ") + std::strerror(errno));
    }
    return false;
  }
  return true;
}

// The name is looked at just before it goes: whoever may write the folder
// could give it to another file then, but could as well remove that file
// themselves.
void removeInput(HuffzRun* run, const InputFile& input) {
  if (input.name == "-" || !run->options->removeInput) return;
  testPoint("input-removal");
  struct stat now {};
  if (fstatat(input.place.folder, input.place.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
      !sameFile(now, input.named)) {
    reportWarning(run, input.name, REPLACED_NOT_REMOVED);
    return;
  }
  if (unlinkat(input.place.folder, input.place.base.c_str(), 0) != 0) {
    reportError(run, input.name, std::string("not removed: ") + std::strerror(errno));
  }
}

}  // namespace huff
