// Outputs that appear complete or not at all.
//
// An output to a regular file (or to a name that does not exist yet) is written
// into a fresh temporary in the same folder, made with O_EXCL and written only
// through the descriptor of that creation, never opened again by name; the
// commit renames it over the final name once it is complete, so a run that
// fails or is killed leaves any earlier file of that name as it was.  An
// output that is not a regular file (a pipe, /dev/stdout, a device) is written
// directly under its own name.
//
// The temporary's own name is short and fixed in form (".huff-" and six
// random characters), whatever the final name, and every step after Begin
// works relative to the folder, so any name that the system accepts as a file
// name can be an output, up to the longest path.
//
// Two kinds of callers want two things of an existing name (OutputRules):
// - huff rewrites the file it is given: a file that its open for writing
//   would refuse (write-protected, immutable, on a read-only mount) is
//   refused at the start, though the rename could replace it; through a
//   symbolic link its target is rewritten and the link stays; a file with
//   other hard links gets the new content copied into it at the commit, so
//   every link sees it; and where no temporary can be made beside a file
//   that may be written (a folder the user cannot write into), the file is
//   rewritten in place, which cannot be complete-or-nothing.
// - huffz makes a new file under the name, as gzip does: a symbolic link or a
//   file with other links is replaced itself, never written through.
//
// A file that is replaced keeps its permission bits except set-user-ID and
// set-group-ID, which a copy made by another user must never carry, and its
// owner and group where the process may set them.  A file rewritten in place
// or copied into loses those two bits as well.
#pragma once

#include <sys/types.h>

#include <string>

#include "files/bytefile.h"

namespace huff {

struct OutputRules {
  // A new file takes the name (huffz); otherwise the named file is rewritten (huff).
  bool replaceName = false;
  // Where no temporary can be made for want of permission but the file itself
  // may be written, it is rewritten in place (huff's packed and text files).
  bool rewriteInPlace = false;
  // The commit fails with EEXIST, and replaces nothing, when the final name
  // exists by then (huffz without -f).
  bool exclusive = false;
  // The commit makes the output durable before it returns: the file is synced
  // before it takes the name, and the folder after (huffz --rm, before it
  // removes the input).
  bool durable = false;
};

struct PendingEntry;

struct AtomicOutput {
  enum class Kind {
    Named,      // written under finalName itself (not a regular file), in the held folder or by name
    Temporary,  // a temporary renamed over finalName at the commit
    CopiedIn,   // a temporary copied into the existing file at the commit (other hard links)
    InPlace,    // the existing file itself, rewritten from its start
  };
  Kind kind = Kind::Named;
  std::string finalName;  // through a followed symbolic link, its target; empty until Begin
  OutputRules rules;
  int fd = -1;        // Temporary, CopiedIn: the temporary; InPlace: the file itself
  int existing = -1;  // CopiedIn: the file that takes the content
  int folder = -1;    // the folder of the temporary while one is pending, or of a Named output in a held folder
  std::string temporaryBase;  // the temporary's name in that folder
  std::string finalBase;      // the final name's last component
  PendingEntry* entry = nullptr;  // its entry among the pending temporaries
};

// Prepares the output: creates the temporary (with the permissions a new file
// of that name would get, or those of the file it replaces) or opens the file
// that is rewritten.  Nothing is written yet.  1 done; 0 with errno set.
int atomicOutputBegin(AtomicOutput* output, const char* finalName, OutputRules rules = {});
// The same for the name base in folder, a folder the caller holds open
// (finalName is what the output is called meanwhile): every step, the
// creation, the rename and the opening of an output that is not a regular
// file, is relative to that folder, so a folder of the path renamed or
// swapped for a symbolic link since it was opened does not move the output.
// For outputs that replace the name (OutputRules::replaceName).
int atomicOutputBeginIn(AtomicOutput* output, int folder, const char* base, const char* finalName, OutputRules rules);
// A stream that writes the output from its start (a file rewritten in place is
// emptied now); the caller closes it, and its close reports whether the bytes
// reached the file.  Null with errno set.
FileHandle atomicOutputStream(AtomicOutput* output);
// A stream that reads back what has been written so far, from its start, for
// an output of a temporary or of a name.  Null with errno set.
FileHandle atomicOutputReadBack(AtomicOutput* output);
// Puts the finished output in place; 1 done, 0 with errno set (the temporary is
// then removed and the final name is as it was, except where a copy into the
// file or the sync of a durable output's folder failed).
int atomicOutputCommit(AtomicOutput* output);
// Commits two outputs that belong together, such as a packed file and the tree
// it was packed with: both are replaced, or, when one fails, neither (the one
// put in place first is put back as it was).  Signals are held off in between.
// 1 done, 0 with errno set; both temporaries are gone either way.
int atomicOutputCommitBoth(AtomicOutput* first, AtomicOutput* second);
// Removes the temporary; the final name is left as it was (a file rewritten in
// place keeps what was written).  Harmless a second time.
void atomicOutputAbandon(AtomicOutput* output);

// The one guard of an output: begun through it, it is abandoned when the
// guard goes (a failure, an exception, an early return), unless it was
// committed first.
class AtomicOutputGuard {
 public:
  AtomicOutputGuard() = default;
  AtomicOutputGuard(const AtomicOutputGuard&) = delete;
  AtomicOutputGuard& operator=(const AtomicOutputGuard&) = delete;
  ~AtomicOutputGuard() { abandon(); }

  // atomicOutputBegin, and atomicOutputBeginIn.
  int begin(const char* finalName, OutputRules rules = {}) {
    begun_ = atomicOutputBegin(&output_, finalName, rules) == 1;
    return begun_ ? 1 : 0;
  }
  int beginIn(int folder, const char* base, const char* finalName, OutputRules rules) {
    begun_ = atomicOutputBeginIn(&output_, folder, base, finalName, rules) == 1;
    return begun_ ? 1 : 0;
  }
  // atomicOutputCommit: the guard holds nothing after, whatever it gives.
  int commit() {
    begun_ = false;
    return atomicOutputCommit(&output_);
  }
  void abandon() {
    if (begun_) atomicOutputAbandon(&output_);
    begun_ = false;
  }
  AtomicOutput* get() { return &output_; }
  AtomicOutput* operator->() { return &output_; }
  const AtomicOutput* operator->() const { return &output_; }

 private:
  AtomicOutput output_;
  bool begun_ = false;
};

// The pending temporaries are the one process-wide state of the libraries: a
// signal handler must find them without locks or allocation.  Their table is a
// list of entries that are made when every one is taken and never freed, each
// claimed and released with atomic operations, so any number of threads may
// begin and settle outputs at once while a handler walks it.  The program that
// installs the handler (programs/common/signals.cpp) owns the cleanup.

// Removes every pending temporary; safe in a signal handler (it only unlinks).
void atomicOutputRemovePending();

}  // namespace huff
