// Complete-or-nothing outputs (see atomicfile.h).
//
// The temporary is made with O_EXCL next to the final name, so it lives on the
// same filesystem and the final rename replaces the old file in one step.
#include "files/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

static char pendingName[4096];  // for a signal handler: no allocation there

static std::string folderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return name.substr(0, slash + 1);
}

static std::string baseOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

static int currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<int>(mask);
}

static void setPending(const std::string& name) {
  if (name.size() < sizeof pendingName) {
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
  } else {
    pendingName[0] = '\0';
  }
}

int atomicOutputBegin(AtomicOutput* output, const char* finalName) {
  output->finalName = finalName;
  output->writeName = finalName;
  output->direct = true;
  output->mode = 0666 & ~currentUmask();

  // Through a symbolic link the file it points to is replaced, and the link stays.
  struct stat link {};
  if (lstat(finalName, &link) == 0 && S_ISLNK(link.st_mode)) {
    char* target = realpath(finalName, nullptr);
    if (target == nullptr) return 1;  // a dangling link: the open creates its target
    output->finalName = target;
    output->writeName = target;
    std::free(target);
  }

  struct stat existing {};
  if (stat(output->finalName.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return 1;  // a device, a pipe, a folder: opened as it is
    output->mode = static_cast<int>(existing.st_mode & 07777);
  } else if (errno != ENOENT) {
    return 1;  // let the open itself report what is wrong with the name
  }
  if (output->finalName.empty() || output->finalName.back() == '/') return 1;

  std::string pattern = folderOf(output->finalName) + "." + baseOf(output->finalName) + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return 0;
  if (fchmod(fd, static_cast<mode_t>(output->mode)) != 0 || close(fd) != 0) {
    const int savedErrno = errno;
    unlink(pattern.c_str());
    errno = savedErrno;
    return 0;
  }
  output->writeName = pattern;
  output->direct = false;
  setPending(pattern);
  return 1;
}

int atomicOutputCommit(AtomicOutput* output) {
  if (output->direct) return 1;
  if (std::rename(output->writeName.c_str(), output->finalName.c_str()) != 0) {
    const int savedErrno = errno;
    unlink(output->writeName.c_str());
    pendingName[0] = '\0';
    errno = savedErrno;
    return 0;
  }
  pendingName[0] = '\0';
  output->direct = true;
  output->writeName = output->finalName;
  return 1;
}

void atomicOutputAbandon(AtomicOutput* output) {
  if (output->direct) return;
  const int savedErrno = errno;
  unlink(output->writeName.c_str());
  errno = savedErrno;
  pendingName[0] = '\0';
  output->direct = true;
  output->writeName = output->finalName;
}

const char* atomicOutputPending() { return pendingName; }
