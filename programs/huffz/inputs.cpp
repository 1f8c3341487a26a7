// Finding the inputs of a run (see inputs.h).
#include "programs/huffz/inputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "programs/huffz/jobfiles.h"

namespace huff {

namespace {

// Turns one name from the command line into calls of a job, either directly or through a sorted,
// depth-first walk of a folder. Training takes precedence over the mode here, and testing and
// listing count as expanding, which decides the suffix a walked file needs. Failures are reported
// on the run and end only the name or folder they concern.
bool expanding(const HuffzOptions& options) { return !options.train && options.mode != HuffzMode::Compress; }

std::string joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names in a folder but "." and "..", sorted; false (reported) when it cannot be read.
bool folderNames(HuffzRun* run, const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    reportError(run, folder, std::strerror(errno));
    return false;
  }
  int error = 0;
  for (;;) {
    // A null from readdir means either the end or a failure, and only errno tells them apart, so
    // it is cleared before each call.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // Kept aside because closedir may change errno.
      error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names->emplace_back(entry->d_name);
  }
  closedir(dir);
  if (error != 0) {
    reportError(run, folder, std::strerror(error));
    return false;
  }
  std::sort(names->begin(), names->end());
  return true;
}

// Holds references to the run's options and to the job, so it must not outlive the call that made
// it. walk and visit call each other, one level of recursion for each folder below.
class FolderWalk {
 public:
  FolderWalk(HuffzRun* run, const std::function<void(const std::string&)>& job)
      : run_(run), options_(*run->options), job_(job) {}

  void walk(const std::string& folder) {
    std::vector<std::string> names;
    if (!folderNames(run_, folder, &names)) return;
    for (const std::string& name : names) visit(joined(folder, name));
  }

 private:
  void visit(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      reportError(run_, path, std::strerror(errno));
    } else if (S_ISDIR(status.st_mode)) {
      walk(path);
    } else if (S_ISLNK(status.st_mode)) {
      struct stat target {};
      // A dangling link fails this stat and is then treated as a link to a file: where such links
      // are read, the job is what meets the missing target.
      if (stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        reportWarning(run_, path, "is a symbolic link to a folder, not followed");
      } else if (!readsAnyInput(options_)) {
        reportWarning(run_, path, SYMBOLIC_LINK_IGNORED);
      } else {
        take(path);
      }
    } else if (!S_ISREG(status.st_mode)) {
      reportWarning(run_, path, "not a regular file, ignored");
    } else {
      take(path);
    }
  }

  // A file is taken when its suffix suits the mode.
  void take(const std::string& path) {
    if (options_.train) {
      job_(path);
      return;
    }
    const std::size_t suffix = packedSuffixLength(options_, path);
    // Both sides must agree: when compressing, "a.hz" has a suffix of 3, so true meets false and
    // it is skipped, while "a" is taken; when expanding it is the reverse.
    if ((suffix > 0) == expanding(options_)) {
      job_(path);
    } else if (suffix > 0) {
      reportVerbose(*run_, path + ": already has the " + path.substr(path.size() - suffix) + " suffix, left unchanged");
    } else {
      reportVerbose(*run_, path + ": no " + options_.suffix + " suffix, left alone");
    }
  }

  HuffzRun* run_;
  const HuffzOptions& options_;
  const std::function<void(const std::string&)>& job_;
};

// gzip's habit: a name to expand that does not exist stands for the name
// with the suffix, when that exists.
bool packedNameOf(const HuffzOptions& options, const std::string& name, std::string* packed, struct stat* status) {
  if (!expanding(options) || packedSuffixLength(options, name) > 0) return false;
  // The suffix of -S is tried first: with ".z", "notes" looks for "notes.z", then "notes.hz". The
  // status of the one found is left for the caller.
  for (const std::string& suffix : {options.suffix, std::string(HZ_SUFFIX)}) {
    if (lstat((name + suffix).c_str(), status) == 0) {
      *packed = name + suffix;
      return true;
    }
  }
  return false;
}

}  // namespace

void forEachInput(HuffzRun* run, const std::string& name, const std::function<void(const std::string&)>& job) {
  if (name == "-") {
    job(name);
    return;
  }
  const HuffzOptions& options = *run->options;
  std::string found = name;
  struct stat status {};
  if (lstat(name.c_str(), &status) != 0) {
    // Saved because the lookups in packedNameOf overwrite errno, and the report is about the name
    // as given.
    const int error = errno;
    if (error != ENOENT || !packedNameOf(options, name, &found, &status)) {
      reportError(run, name, std::strerror(error));
      return;
    }
  }
  if (S_ISLNK(status.st_mode)) {
    if (!readsAnyInput(options)) {
      reportWarning(run, found, SYMBOLIC_LINK_IGNORED);
      return;
    }
    // Replaces the link's status with its target's, so a link named on the command line can lead
    // to a folder and be walked under -r.
    if (stat(found.c_str(), &status) != 0) {
      reportError(run, found, std::strerror(errno));
      return;
    }
  }
  if (!S_ISDIR(status.st_mode)) {
    // The suffix is not looked at here, unlike in a walk: a file named outright goes to the job
    // whatever it is called.
    job(found);
  } else if (!options.recursive) {
    reportWarning(run, found, DIRECTORY_IGNORED);
  } else {
    FolderWalk(run, job).walk(found);
  }
}

}  // namespace huff
