// Complete-or-nothing outputs (see atomicfile.h).
//
// The temporary is made with O_EXCL in the folder of the final name, so it
// lives on the same filesystem and the final rename replaces the old file in
// one step.  Its descriptor is kept from that creation to the commit and every
// write goes through it: whoever may write the folder cannot slip a link in
// under the temporary's name and have the output written somewhere else.  The
// folder is opened once and every later step is relative to it, so the paths
// are never longer than what the system accepts, even beside a final name of
// the longest length.
//
// The temporaries still pending are kept in a list that a signal handler can
// walk without locks or allocation (PendingEntry).
#include "files/atomicfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <span>

#include "common/textsource.h"

namespace huff {

namespace {
constexpr char TEMPORARY_PREFIX[] = ".huff-";
constexpr int RANDOM_CHARACTERS = 6;
constexpr std::size_t BASE_BYTES = sizeof TEMPORARY_PREFIX + RANDOM_CHARACTERS;  // with its NUL
constexpr int CREATE_ATTEMPTS = 100;
constexpr mode_t SET_ID_BITS = S_ISUID | S_ISGID;
constexpr std::size_t COPY_BLOCK = std::size_t{1} << 16;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<char>::is_always_lock_free &&
              std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
              std::atomic<PendingEntry*>::is_always_lock_free);
}  // namespace

// One pending temporary.  Entries are made when every one is taken and never
// freed, so a signal handler may walk the list at any moment; an entry is
// claimed by one output at a time (owned) and reused once released.  Its
// owner changes folder and base only while version is odd, between two steps
// of it, so a reader that sees the same even version before and after its
// copy has copied one consistent entry (a sequence lock: the handler never
// waits).  The entry is published before its temporary is created and cleared
// only after the temporary is renamed or removed, so no temporary is ever
// outside the list.
struct PendingEntry {
  std::atomic<bool> owned{false};
  std::atomic<unsigned> version{0};
  std::atomic<int> folder{-1};  // -1: nothing pending here
  std::atomic<char> base[BASE_BYTES];
  PendingEntry* next = nullptr;  // set before the entry joins the list, never changed
};

namespace {

std::atomic<PendingEntry*> pendingEntries{nullptr};

PendingEntry* claimEntry() {
  for (PendingEntry* entry = pendingEntries.load(std::memory_order_acquire); entry != nullptr; entry = entry->next) {
    bool free = false;
    if (entry->owned.compare_exchange_strong(free, true, std::memory_order_acq_rel)) return entry;
  }
  auto* entry = new (std::nothrow) PendingEntry;
  if (entry == nullptr) return nullptr;
  entry->owned.store(true, std::memory_order_relaxed);
  PendingEntry* head = pendingEntries.load(std::memory_order_relaxed);
  do {
    entry->next = head;
  } while (!pendingEntries.compare_exchange_weak(head, entry, std::memory_order_release, std::memory_order_relaxed));
  return entry;
}

// The fields are stored with release, so a reader that sees any new value
// sees the odd version before it too.
void writeEntry(PendingEntry* entry, int folder, const char* base) {
  const unsigned version = entry->version.load(std::memory_order_relaxed);
  entry->version.store(version + 1, std::memory_order_relaxed);
  entry->folder.store(folder, std::memory_order_release);
  std::size_t k = 0;
  for (; k + 1 < BASE_BYTES && base[k] != '\0'; ++k) entry->base[k].store(base[k], std::memory_order_release);
  for (; k < BASE_BYTES; ++k) entry->base[k].store('\0', std::memory_order_release);
  entry->version.store(version + 2, std::memory_order_release);
}

void releaseEntry(PendingEntry* entry) {
  if (entry == nullptr) return;
  writeEntry(entry, -1, "");
  entry->owned.store(false, std::memory_order_release);
}

// Holds the signals off this thread for a scope: a handler that removes the
// pending temporaries must not run between the two renames of a pair.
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

using Kind = AtomicOutput::Kind;

std::string folderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  return name.substr(0, slash + 1);
}

std::string baseOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string randomTemporaryBase() {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned long> fallback{0};
  unsigned char noise[RANDOM_CHARACTERS] = {};
  if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
    unsigned long mix = static_cast<unsigned long>(std::time(nullptr)) ^ (static_cast<unsigned long>(getpid()) << 16) ^
                        ((fallback.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9E3779B97F4A7C15ul);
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

void closeDescriptor(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The temporary has been renamed or removed, or the file rewritten: the output
// is its final name now, and nothing of it is pending.
void settle(AtomicOutput* output) {
  const int savedErrno = errno;
  releaseEntry(output->entry);
  output->entry = nullptr;
  closeDescriptor(&output->fd);
  closeDescriptor(&output->existing);
  closeDescriptor(&output->folder);
  output->kind = Kind::Named;
  errno = savedErrno;
}

void removeTemporary(AtomicOutput* output) {
  const int savedErrno = errno;
  unlinkat(output->folder, output->temporaryBase.c_str(), 0);
  settle(output);
  errno = savedErrno;
}

// A file that takes new content loses set-user-ID and set-group-ID.
void dropSetIdBits(int fd) {
  struct stat status {};
  if (fstat(fd, &status) == 0 && (status.st_mode & SET_ID_BITS) != 0) {
    [[maybe_unused]] const int ignored = fchmod(fd, status.st_mode & 07777 & ~SET_ID_BITS);
  }
}

// Gives the fresh temporary the owner, group and permissions of the file it replaces.
int prepareTemporary(int fd, const struct stat& replaced) {
  if (replaced.st_uid != geteuid() || replaced.st_gid != getegid()) {
    if (fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
      [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    }
  }
  return fchmod(fd, replaced.st_mode & 07777 & ~SET_ID_BITS);
}

// The existing regular file of the final name, open for writing, or -1.
int openExisting(const AtomicOutput* output, const struct stat& existing) {
  const int fd = openat(output->folder, output->finalBase.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat opened {};
  if (fd >= 0 && (fstat(fd, &opened) != 0 || !sameFile(opened, existing))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the file of the final name is one that "wb" could open: the open
// for writing is tried, without truncating, so the answer is the system's
// own, with root's rights, a read-only mount, an immutable or append-only
// file and a program being run, where the permission bits alone would say
// otherwise.  The rename that replaces the file needs none of that, only a
// folder that may be written.  A lease on the file is not waited for
// (O_NONBLOCK): the open would have waited for it, and then gone on.
bool mayOpenForWriting(const AtomicOutput* output) {
  const int fd =
      openat(output->folder, output->finalBase.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == EWOULDBLOCK;
  close(fd);
  return true;
}

// No temporary could be made beside the file: it is rewritten in place when
// it may be written.
bool beginInPlace(AtomicOutput* output, const struct stat& existing) {
  int fd = output->existing;
  output->existing = -1;
  if (fd < 0) fd = openExisting(output, existing);
  if (fd < 0) return false;
  closeDescriptor(&output->folder);
  output->fd = fd;
  output->kind = Kind::InPlace;
  return true;
}

// folder, unless -1, is the folder of the final name, held open by the
// caller, and base the final name's last component in it.
int beginOutput(AtomicOutput* output, const char* finalName, int folder, const char* base, OutputRules rules) {
  *output = AtomicOutput{};
  output->finalName = finalName;
  output->rules = rules;
  const bool heldFolder = folder >= 0;

  if (!rules.replaceName && !heldFolder) {
    // Through a symbolic link the file it points to is rewritten, and the link stays.
    struct stat link {};
    if (lstat(finalName, &link) == 0 && S_ISLNK(link.st_mode)) {
      char* target = realpath(finalName, nullptr);
      if (target == nullptr) return 1;  // a dangling link: the open creates its target
      output->finalName = target;
      std::free(target);
    }
  }
  // A durable output's folder is synced, which takes a descriptor open for reading.
  const int access = rules.durable ? O_RDONLY : O_PATH;
  if (heldFolder) {
    output->finalBase = base;
    output->folder = openat(folder, ".", access | O_DIRECTORY | O_CLOEXEC);
    if (output->folder < 0) return 0;
  } else {
    if (output->finalName.empty() || output->finalName.back() == '/') return 1;
    const std::string folderName = folderOf(output->finalName);
    output->finalBase = baseOf(output->finalName);
    output->folder = open(folderName.empty() ? "." : folderName.c_str(), access | O_DIRECTORY | O_CLOEXEC);
    if (output->folder < 0) {
      if (errno == ENOENT || rules.durable) return 0;
      return 1;  // let the open itself report what is wrong with the name
    }
  }

  struct stat existing {};
  const int follow = rules.replaceName ? AT_SYMLINK_NOFOLLOW : 0;
  bool replacing = fstatat(output->folder, output->finalBase.c_str(), &existing, follow) == 0;
  if (replacing && S_ISLNK(existing.st_mode)) {
    replacing = false;  // the link itself gives way to the new file
  } else if ((replacing && !S_ISREG(existing.st_mode)) || (!replacing && errno != ENOENT)) {
    // A device, a pipe, a folder: opened as it is, in the held folder.
    if (!heldFolder) closeDescriptor(&output->folder);
    return 1;
  }
  // The file named is rewritten, so one that may not be written is refused,
  // as its open would refuse it; other hard links see the new content when
  // it is copied into the file.
  if (replacing && !rules.replaceName) {
    if (!mayOpenForWriting(output)) {
      const int error = errno;
      closeDescriptor(&output->folder);
      errno = error;
      return 0;
    }
    if (existing.st_nlink > 1) output->existing = openExisting(output, existing);
  }

  output->entry = claimEntry();
  if (output->entry == nullptr) {
    closeDescriptor(&output->existing);
    closeDescriptor(&output->folder);
    errno = ENOMEM;
    return 0;
  }
  // A new file is created with the permissions that the umask (or the
  // folder's default ACL) gives; a file that replaces another takes its bits.
  const mode_t createMode = replacing ? 0600 : 0666;
  int fd = -1;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS && fd < 0; ++attempt) {
    output->temporaryBase = randomTemporaryBase();
    writeEntry(output->entry, output->folder, output->temporaryBase.c_str());
    fd = openat(output->folder, output->temporaryBase.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    releaseEntry(output->entry);
    output->entry = nullptr;
    const bool denied = error == EACCES || error == EPERM;
    if (rules.rewriteInPlace && replacing && denied && beginInPlace(output, existing)) return 1;
    closeDescriptor(&output->existing);
    closeDescriptor(&output->folder);
    errno = error;
    return 0;
  }
  output->fd = fd;
  output->kind = output->existing >= 0 ? Kind::CopiedIn : Kind::Temporary;
  if (output->kind == Kind::Temporary && replacing && prepareTemporary(fd, existing) != 0) {
    removeTemporary(output);
    return 0;
  }
  return 1;
}

}  // namespace

int atomicOutputBegin(AtomicOutput* output, const char* finalName, OutputRules rules) {
  return beginOutput(output, finalName, -1, nullptr, rules);
}

int atomicOutputBeginIn(AtomicOutput* output, int folder, const char* base, const char* finalName, OutputRules rules) {
  return beginOutput(output, finalName, folder, base, rules);
}

namespace {

// A stream that owns fd (closed when no stream can be made), or null.
FileHandle streamTaking(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  FileHandle stream = fdopen(fd, mode);
  if (stream == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return stream;
}

FileHandle streamOf(int fd, const char* mode) { return streamTaking(fcntl(fd, F_DUPFD_CLOEXEC, 0), mode); }

}  // namespace

FileHandle atomicOutputStream(AtomicOutput* output) {
  if (output->kind == Kind::Named && output->folder >= 0) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC;
    return streamTaking(openat(output->folder, output->finalBase.c_str(), flags, 0666), "wb");
  }
  if (output->kind == Kind::Named) return fileOpen(output->finalName.c_str(), FILE_WRITE);
  // A fresh temporary is empty already, and is not truncated: on ext4 that
  // would have it written back in full at its close.
  struct stat status {};
  if (fstat(output->fd, &status) != 0) return nullptr;
  if (status.st_size != 0 && ftruncate(output->fd, 0) != 0) return nullptr;
  if (output->kind == Kind::InPlace) dropSetIdBits(output->fd);
  if (lseek(output->fd, 0, SEEK_SET) < 0) return nullptr;
  return streamOf(output->fd, "wb");
}

FileHandle atomicOutputReadBack(AtomicOutput* output) {
  if (output->kind == Kind::Named) return fileOpen(output->finalName.c_str(), FILE_READ);
  if (output->kind == Kind::InPlace) {
    errno = EBADF;  // opened for writing only
    return nullptr;
  }
  if (lseek(output->fd, 0, SEEK_SET) < 0) return nullptr;
  return streamOf(output->fd, "rb");
}

namespace {

// Renames the temporary to the final name: exclusively when the rules say so.
bool placeTemporary(const AtomicOutput* output) {
  const int folder = output->folder;
  const char* temporary = output->temporaryBase.c_str();
  const char* final = output->finalBase.c_str();
  if (!output->rules.exclusive) return renameat(folder, temporary, folder, final) == 0;
  if (renameat2(folder, temporary, folder, final, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A filesystem that refuses the flag: a hard link is made exclusively as well.
  if (linkat(folder, temporary, folder, final, 0) == 0) {
    unlinkat(folder, temporary, 0);
    return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  // Neither (a filesystem without hard links): the name is looked at just
  // before the rename, which is as close as such a filesystem allows.
  struct stat taken {};
  if (fstatat(folder, final, &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(folder, temporary, folder, final) == 0;
}

int commitRename(AtomicOutput* output) {
  if ((output->rules.durable && fsync(output->fd) != 0) || !placeTemporary(output)) {
    removeTemporary(output);
    return 0;
  }
  const bool synced = !output->rules.durable || fsync(output->folder) == 0;
  settle(output);
  return synced ? 1 : 0;
}

// Copies the whole temporary into the existing file from its start, and cuts
// the file to that length.
bool copyInto(int from, int to) {
  struct stat status {};
  if (fstat(from, &status) != 0) return false;
  const off_t size = status.st_size;
  off_t done = 0;
  while (done < size) {
    off_t inOffset = done;
    off_t outOffset = done;
    const ssize_t copied = copy_file_range(from, &inOffset, to, &outOffset, static_cast<std::size_t>(size - done), 0);
    if (copied > 0) {
      done += copied;
      continue;
    }
    if (copied == 0) break;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    // The plain way, where the system cannot copy between these two files.
    const std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[COPY_BLOCK]);
    if (!block) {
      errno = ENOMEM;
      return false;
    }
    while (done < size) {
      const std::size_t want = std::min<std::size_t>(COPY_BLOCK, static_cast<std::size_t>(size - done));
      const ReadAtResult got = readAllAt(from, static_cast<std::uint64_t>(done), std::span(block.get(), want));
      errno = got.error != 0 ? got.error : EIO;  // EIO: the temporary ended before its own length
      if (got.bytes < want) return false;
      for (std::size_t put = 0; put < want;) {
        const ssize_t wrote = pwrite(to, block.get() + put, want - put, done + static_cast<off_t>(put));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        put += static_cast<std::size_t>(wrote);
      }
      done += static_cast<off_t>(want);
    }
  }
  return ftruncate(to, size) == 0;
}

int commitCopy(AtomicOutput* output) {
  // The name may have gone to another file since Begin: the new content then simply takes the name.
  struct stat named {};
  struct stat existing {};
  if (fstatat(output->folder, output->finalBase.c_str(), &named, 0) != 0 || fstat(output->existing, &existing) != 0 ||
      !sameFile(named, existing)) {
    closeDescriptor(&output->existing);
    output->kind = Kind::Temporary;
    return commitRename(output);
  }
  bool copied = copyInto(output->fd, output->existing);
  if (copied) dropSetIdBits(output->existing);
  if (copied && output->rules.durable) copied = fsync(output->existing) == 0;
  if (copied) {
    copied = close(output->existing) == 0;  // a file system may report a failed write only here
    output->existing = -1;
  }
  removeTemporary(output);
  return copied ? 1 : 0;
}

}  // namespace

int atomicOutputCommit(AtomicOutput* output) {
  switch (output->kind) {
    case Kind::Named:
    case Kind::InPlace:
      settle(output);
      return 1;
    case Kind::CopiedIn:
      return commitCopy(output);
    case Kind::Temporary:
      break;
  }
  return commitRename(output);
}

namespace {
// How the first output of a pair was put in place, so that it can be put back.
enum class Placed { Exchanged, New, ForGood };

// Moves the temporary over the final name.  Where the system can swap two
// names, the old file is kept under the temporary's name until the pair is
// done; otherwise the rename cannot be undone.
bool placeFirst(AtomicOutput* output, Placed* placed) {
  const char* temporary = output->temporaryBase.c_str();
  const char* final = output->finalBase.c_str();
  if (renameat2(output->folder, temporary, output->folder, final, RENAME_EXCHANGE) == 0) {
    *placed = Placed::Exchanged;
    return true;
  }
  *placed = errno == ENOENT ? Placed::New : Placed::ForGood;
  return renameat(output->folder, temporary, output->folder, final) == 0;
}

void putBackFirst(AtomicOutput* output, Placed placed) {
  const char* temporary = output->temporaryBase.c_str();
  const char* final = output->finalBase.c_str();
  if (placed == Placed::Exchanged) renameat2(output->folder, temporary, output->folder, final, RENAME_EXCHANGE);
  if (placed == Placed::New) unlinkat(output->folder, final, 0);
}

// The old file that an exchange left under the temporary's name goes, and the output settles.
void finishFirst(AtomicOutput* output, Placed placed) {
  const int savedErrno = errno;
  if (placed == Placed::Exchanged) unlinkat(output->folder, output->temporaryBase.c_str(), 0);
  settle(output);
  errno = savedErrno;
}

}  // namespace

int atomicOutputCommitBoth(AtomicOutput* first, AtomicOutput* second) {
  // The one that can be put back goes first; the other is committed however it is committed.
  const auto undoable = [](const AtomicOutput* output) {
    return output->kind == Kind::Temporary && !output->rules.exclusive && !output->rules.durable;
  };
  AtomicOutput* placedOne = undoable(first) ? first : undoable(second) ? second : nullptr;
  if (placedOne == nullptr) {
    if (atomicOutputCommit(first) != 1) {
      atomicOutputAbandon(second);
      return 0;
    }
    return atomicOutputCommit(second);
  }
  AtomicOutput* other = placedOne == first ? second : first;
  const SignalsHeld held;
  Placed placed = Placed::ForGood;
  if (!placeFirst(placedOne, &placed)) {
    removeTemporary(placedOne);
    atomicOutputAbandon(other);
    return 0;
  }
  if (atomicOutputCommit(other) != 1) {
    putBackFirst(placedOne, placed);
    finishFirst(placedOne, placed);
    return 0;
  }
  finishFirst(placedOne, placed);
  return 1;
}

void atomicOutputAbandon(AtomicOutput* output) {
  switch (output->kind) {
    case Kind::Named:
    case Kind::InPlace:
      settle(output);
      return;
    case Kind::Temporary:
    case Kind::CopiedIn:
      removeTemporary(output);
      return;
  }
}

void atomicOutputRemovePending() {
  for (PendingEntry* entry = pendingEntries.load(std::memory_order_acquire); entry != nullptr; entry = entry->next) {
    const unsigned before = entry->version.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;  // being claimed or released: no temporary of it exists then
    // Loaded with acquire, so the version is looked at again only after them.
    const int folder = entry->folder.load(std::memory_order_acquire);
    char base[BASE_BYTES];
    for (std::size_t k = 0; k < BASE_BYTES; ++k) base[k] = entry->base[k].load(std::memory_order_acquire);
    if (entry->version.load(std::memory_order_relaxed) != before || folder < 0) continue;
    base[BASE_BYTES - 1] = '\0';
    unlinkat(folder, base, 0);
  }
}

}  // namespace huff
