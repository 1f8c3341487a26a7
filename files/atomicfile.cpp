// Complete-or-nothing outputs (see atomicfile.h).
//
// The temporary is made with O_EXCL in the folder of the final name, so it
// lives on the same filesystem and the final rename replaces the old file in
// one step.  The folder is opened once and every later step is relative to
// it: the temporary's path is then never longer than what the system accepts,
// even beside a final name of the longest length.
//
// The temporaries still pending are kept in a small fixed table that a signal
// handler can walk without allocating.
#include "files/atomicfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace huff {

namespace {
constexpr int PENDING_SLOTS = 4;
constexpr char TEMPORARY_PREFIX[] = ".huff-";
constexpr int RANDOM_CHARACTERS = 6;
constexpr int CREATE_ATTEMPTS = 100;
constexpr mode_t SET_ID_BITS = S_ISUID | S_ISGID;

struct PendingSlot {
  volatile std::sig_atomic_t used = 0;
  int folder = -1;
  char base[sizeof TEMPORARY_PREFIX + RANDOM_CHARACTERS] = {};
  char writeName[PATH_MAX] = {};  // as the caller opens it, for atomicOutputPending
  unsigned long order = 0;
};

PendingSlot pendingSlots[PENDING_SLOTS];
unsigned long pendingOrder = 0;

// Holds the signals off this thread for a scope: a handler that removes the
// pending temporaries must not run while a temporary exists but is not yet in
// the table, nor between the two renames of a pair.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() {
    const int savedErrno = errno;
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    errno = savedErrno;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};
}  // namespace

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

static std::string randomTemporaryBase() {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned long fallback = 0;
  unsigned char noise[RANDOM_CHARACTERS] = {};
  if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
    unsigned long mix = static_cast<unsigned long>(std::time(nullptr)) ^ (static_cast<unsigned long>(getpid()) << 16) ^
                        (++fallback * 0x9E3779B97F4A7C15ul);
    for (unsigned char& byte : noise) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ul + 1442695040888963407ul;
      byte ^= static_cast<unsigned char>(mix >> 33);
    }
  }
  std::string base = TEMPORARY_PREFIX;
  for (unsigned char byte : noise) base += alphabet[byte % (sizeof alphabet - 1)];
  return base;
}

static void closeFolder(AtomicOutput* output) {
  if (output->folder >= 0) close(output->folder);
  output->folder = -1;
}

static void holdPending(AtomicOutput* output) {
  for (int slot = 0; slot < PENDING_SLOTS; ++slot) {
    PendingSlot& entry = pendingSlots[slot];
    if (entry.used != 0) continue;
    entry.folder = output->folder;
    std::snprintf(entry.base, sizeof entry.base, "%s", output->temporaryBase.c_str());
    std::snprintf(entry.writeName, sizeof entry.writeName, "%s", output->writeName.c_str());
    entry.order = ++pendingOrder;
    entry.used = 1;
    output->slot = slot;
    return;
  }
}

static void releasePending(AtomicOutput* output) {
  if (output->slot >= 0) pendingSlots[output->slot].used = 0;
  output->slot = -1;
}

// The temporary has been renamed or removed: the output is its final name now.
static void settle(AtomicOutput* output) {
  releasePending(output);
  closeFolder(output);
  output->direct = true;
  output->writeName = output->finalName;
}

static void removeTemporary(AtomicOutput* output) {
  const int savedErrno = errno;
  unlinkat(output->folder, output->temporaryBase.c_str(), 0);
  settle(output);
  errno = savedErrno;
}

// The name under which the caller opens the temporary: beside the final name,
// or through the open folder when that path would be too long.
static std::string temporaryPath(const AtomicOutput* output, const std::string& folderName) {
  if (folderName.size() + output->temporaryBase.size() < PATH_MAX) return folderName + output->temporaryBase;
  return "/proc/self/fd/" + std::to_string(output->folder) + "/" + output->temporaryBase;
}

// Gives the fresh temporary the owner, group and permissions it is to have.
static int prepareTemporary(int fd, const struct stat* replaced, int mode) {
  if (replaced != nullptr && (replaced->st_uid != geteuid() || replaced->st_gid != getegid())) {
    if (fchown(fd, replaced->st_uid, replaced->st_gid) != 0) {
      [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), replaced->st_gid);
    }
  }
  return fchmod(fd, static_cast<mode_t>(mode));
}

int atomicOutputBegin(AtomicOutput* output, const char* finalName) {
  *output = AtomicOutput{};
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
  if (output->finalName.empty() || output->finalName.back() == '/') return 1;

  const std::string folderName = folderOf(output->finalName);
  output->finalBase = baseOf(output->finalName);
  output->folder = open(folderName.empty() ? "." : folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (output->folder < 0) {
    if (errno == ENOENT) return 0;
    return 1;  // let the open itself report what is wrong with the name
  }

  struct stat existing {};
  const bool replacing = fstatat(output->folder, output->finalBase.c_str(), &existing, 0) == 0;
  if (replacing) {
    if (!S_ISREG(existing.st_mode)) {  // a device, a pipe, a folder: opened as it is
      closeFolder(output);
      return 1;
    }
    output->mode = static_cast<int>(existing.st_mode & 07777 & ~SET_ID_BITS);
  } else if (errno != ENOENT) {
    closeFolder(output);
    return 1;
  }

  const SignalsHeld held;
  int fd = -1;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS && fd < 0; ++attempt) {
    output->temporaryBase = randomTemporaryBase();
    fd = openat(output->folder, output->temporaryBase.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int savedErrno = errno;
    closeFolder(output);
    errno = savedErrno;
    return 0;
  }
  const bool prepared = prepareTemporary(fd, replacing ? &existing : nullptr, output->mode) == 0;
  if (!prepared || close(fd) != 0) {
    const int savedErrno = errno;
    if (prepared == false) close(fd);
    unlinkat(output->folder, output->temporaryBase.c_str(), 0);
    closeFolder(output);
    errno = savedErrno;
    return 0;
  }
  output->writeName = temporaryPath(output, folderName);
  output->direct = false;
  holdPending(output);
  return 1;
}

int atomicOutputCommit(AtomicOutput* output) {
  if (output->direct) return 1;
  if (renameat(output->folder, output->temporaryBase.c_str(), output->folder, output->finalBase.c_str()) != 0) {
    removeTemporary(output);
    return 0;
  }
  settle(output);
  return 1;
}

namespace {
// How the first output of a pair was put in place, so that it can be put back.
enum class Placed { Exchanged, New, ForGood };
}  // namespace

// Moves the temporary over the final name.  Where the system can swap two
// names, the old file is kept under the temporary's name until the pair is
// done; otherwise the rename cannot be undone.
static bool placeFirst(AtomicOutput* output, Placed* placed) {
  const char* temporary = output->temporaryBase.c_str();
  const char* final = output->finalBase.c_str();
  if (renameat2(output->folder, temporary, output->folder, final, RENAME_EXCHANGE) == 0) {
    *placed = Placed::Exchanged;
    return true;
  }
  *placed = errno == ENOENT ? Placed::New : Placed::ForGood;
  return renameat(output->folder, temporary, output->folder, final) == 0;
}

static void putBackFirst(AtomicOutput* output, Placed placed) {
  const char* temporary = output->temporaryBase.c_str();
  const char* final = output->finalBase.c_str();
  if (placed == Placed::Exchanged) renameat2(output->folder, temporary, output->folder, final, RENAME_EXCHANGE);
  if (placed == Placed::New) unlinkat(output->folder, final, 0);
}

int atomicOutputCommitBoth(AtomicOutput* first, AtomicOutput* second) {
  if (first->direct || second->direct) {
    const int firstDone = atomicOutputCommit(first);
    const int savedErrno = errno;
    if (firstDone != 1) {
      atomicOutputAbandon(second);
      errno = savedErrno;
      return 0;
    }
    return atomicOutputCommit(second);
  }
  const SignalsHeld held;
  Placed placed = Placed::ForGood;
  int done = 0;
  if (!placeFirst(first, &placed)) {
    removeTemporary(first);
    atomicOutputAbandon(second);
  } else if (renameat(second->folder, second->temporaryBase.c_str(), second->folder, second->finalBase.c_str()) != 0) {
    const int savedErrno = errno;
    putBackFirst(first, placed);
    if (placed == Placed::Exchanged) unlinkat(first->folder, first->temporaryBase.c_str(), 0);
    settle(first);
    removeTemporary(second);
    errno = savedErrno;
  } else {
    if (placed == Placed::Exchanged) unlinkat(first->folder, first->temporaryBase.c_str(), 0);
    settle(first);
    settle(second);
    done = 1;
  }
  return done;
}

void atomicOutputAbandon(AtomicOutput* output) {
  if (output->direct) return;
  removeTemporary(output);
}

const char* atomicOutputPending() {
  const PendingSlot* latest = nullptr;
  for (const PendingSlot& entry : pendingSlots) {
    if (entry.used != 0 && (latest == nullptr || entry.order > latest->order)) latest = &entry;
  }
  return latest == nullptr ? "" : latest->writeName;
}

void atomicOutputRemovePending() {
  for (PendingSlot& entry : pendingSlots) {
    if (entry.used != 0) unlinkat(entry.folder, entry.base, 0);
  }
}

}  // namespace huff
