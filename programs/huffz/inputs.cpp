// Finding the inputs of a run (see inputs.h).
#include "programs/huffz/inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "programs/huffz/testpoint.h"

namespace huff {

namespace {

// Testing and listing count as expanding too, since they also want packed files.
bool expanding(const HuffzOptions& options) { return !options.train && options.mode != HuffzMode::Compress; }

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names in the folder held by fd but "." and "..", sorted; false
// (reported) when it cannot be read.
bool folderNames(HuffzRun* run, int fd, const std::string& folder, std::vector<std::string>* names) {
  // closedir closes the descriptor its stream was made from, so the stream gets a duplicate; the
  // walk still needs fd for the files in the folder.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
  if (dir == nullptr) {
    reportError(run, folder, std::strerror(errno));
    if (copy >= 0) close(copy);
    return false;
  }
  int error = 0;
  for (;;) {
    // readdir gives null both at the end and on a failure; only an errno cleared before each call
    // tells them apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // Kept aside because closedir may change errno.
      error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names->emplace_back(entry->d_name);
  }
  closedir(dir);
  if (error != 0) {
    reportError(run, folder, std::strerror(error));
    return false;
  }
  // Sorted by bytes, whatever the locale: "B" comes before "a".
  std::sort(names->begin(), names->end());
  return true;
}

// Goes depth first: walk lists a folder, and visit calls walk again for each folder in it. Each
// level keeps its descriptor open until everything below it is done, so the depth is bounded by
// the limit on open files. The job is held by reference and must outlive the walk.
class FolderWalk {
 public:
  FolderWalk(HuffzRun* run, const std::function<void(const FilePlace&)>& job)
      : run_(run), options_(*run->options), job_(job) {}

  // The folder held by fd, called path.
  void walk(int fd, const std::string& path) {
    std::vector<std::string> names;
    if (!folderNames(run_, fd, path, &names)) return;
    testPoint("folder-listed");
    for (const std::string& name : names) visit(FilePlace{fd, name, joined(path, name)});
  }

 private:
  void visit(const FilePlace& place) {
    struct stat status {};
    if (fstatat(place.folder, place.base.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      reportError(run_, place.name, std::strerror(errno));
    } else if (S_ISDIR(status.st_mode)) {
      // Opened without following a link: one put in its place since it was
      // looked at is told as any link met in the walk.
      const int fd = openat(place.folder, place.base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        // Closes fd only after the walk below has returned, as the places made there borrow it.
        const HeldFolder folder(fd);
        walk(fd, place.name);
      } else if ((errno == ELOOP || errno == ENOTDIR) &&
                 fstatat(place.folder, place.base.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                 !S_ISDIR(status.st_mode)) {
        // The condition above has read status again, so it now describes what took the folder's
        // name.
        notAFolder(place, status);
      } else {
        reportError(run_, place.name, std::strerror(errno));
      }
    } else {
      notAFolder(place, status);
    }
  }

  void notAFolder(const FilePlace& place, const struct stat& status) {
    if (S_ISLNK(status.st_mode)) {
      struct stat target {};
      // Flags of 0 follow the link. One whose target is missing fails here and is then treated
      // like a link to a file.
      if (fstatat(place.folder, place.base.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) {
        reportWarning(run_, place.name, "is a symbolic link to a folder, not followed");
      } else if (!readsAnyInput(options_)) {
        reportWarning(run_, place.name, SYMBOLIC_LINK_IGNORED);
      } else {
        take(place);
      }
    } else if (!S_ISREG(status.st_mode)) {
      // Unlike a FIFO or device named on the command line, one met in a walk is ignored even when
      // readsAnyInput holds.
      reportWarning(run_, place.name, "not a regular file, ignored");
    } else {
      take(place);
    }
  }

  // A file is taken when its suffix suits the mode.
  void take(const FilePlace& place) {
    if (options_.train) {
      job_(place);
      return;
    }
    const std::string& path = place.name;
    const std::size_t suffix = packedSuffixLength(options_, path);
    // Taken when both sides agree. Compressing "a.txt" compares false with false and takes it;
    // compressing "a.hz" compares true with false and leaves it, while expanding takes it.
    if ((suffix > 0) == expanding(options_)) {
      job_(place);
    } else if (suffix > 0) {
      reportVerbose(*run_, shownName(path) + ": already has the " + path.substr(path.size() - suffix) +
                               " suffix, left unchanged");
    } else {
      reportVerbose(*run_, shownName(path) + ": no " + options_.suffix + " suffix, left alone");
    }
  }

  HuffzRun* run_;
  const HuffzOptions& options_;
  const std::function<void(const FilePlace&)>& job_;
};

// gzip's habit: a name to expand that does not exist stands for the name
// with the suffix, when that exists.
bool packedNameOf(const HuffzOptions& options, const std::string& name, std::string* packed, struct stat* status) {
  if (!expanding(options) || packedSuffixLength(options, name) > 0) return false;
  // With -S .z, "a" is looked for as "a.z" and then as "a.hz"; the first that exists is used.
  for (const std::string& suffix : {options.suffix, std::string(HZ_SUFFIX)}) {
    // lstat, so that a link found this way still meets the caller's test for links.
    if (lstat((name + suffix).c_str(), status) == 0) {
      *packed = name + suffix;
      return true;
    }
  }
  return false;
}

}  // namespace

void forEachInput(HuffzRun* run, const std::string& name, const std::function<void(const FilePlace&)>& job) {
  if (name == "-") {
    job(FilePlace{-1, "", name});
    return;
  }
  const HuffzOptions& options = *run->options;
  std::string found = name;
  struct stat status {};
  if (lstat(name.c_str(), &status) != 0) {
    // Saved because the lookups in packedNameOf overwrite errno, and the message is about the name
    // as typed.
    const int error = errno;
    if (error != ENOENT || !packedNameOf(options, name, &found, &status)) {
      reportError(run, name, std::strerror(error));
      return;
    }
  }
  if (S_ISLNK(status.st_mode)) {
    // Asked before the target is looked at, so a link to a folder is refused here too, even with
    // -r.
    if (!readsAnyInput(options)) {
      reportWarning(run, found, SYMBOLIC_LINK_IGNORED);
      return;
    }
    // Replaces the link's status with its target's, which the folder tests below need.
    if (stat(found.c_str(), &status) != 0) {
      reportError(run, found, std::strerror(errno));
      return;
    }
  }
  if (S_ISDIR(status.st_mode) && !options.recursive) {
    reportWarning(run, found, DIRECTORY_IGNORED);
  } else if (S_ISDIR(status.st_mode)) {
    // The folder named is followed as it was typed; nothing below it is.
    const int fd = open(found.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      reportError(run, found, std::strerror(errno));
      return;
    }
    const HeldFolder folder(fd);
    FolderWalk(run, job).walk(fd, found);
  } else {
    // Declared out here because place borrows the descriptor folder holds, which must stay open
    // until the job returns. Special files come this way too, and the job decides on them when it
    // opens its input.
    HeldFolder folder;
    FilePlace place;
    if (placeOfName(run, found, &folder, &place)) job(place);
  }
}

}  // namespace huff
