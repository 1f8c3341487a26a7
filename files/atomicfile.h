// Outputs that appear complete or not at all.
//
// An output to a regular file (or to a name that does not exist yet) is written
// under a fresh temporary name in the same folder and renamed over the final
// name only when it is complete, so a run that fails or is killed leaves any
// earlier file of that name as it was.  An output that is not a regular file (a
// pipe, /dev/stdout, a device) is written directly under its own name.
//
// The temporary's own name is short and fixed in form (".huff-" and six
// random characters), whatever the final name, and every step after Begin
// works relative to the folder, so any name that the system accepts as a file
// name can be an output, up to the longest path.
//
// A file that is replaced keeps its permission bits except set-user-ID and
// set-group-ID, which a copy made by another user must never carry, and its
// owner and group where the process may set them.
#pragma once

#include <string>

namespace huff {

struct AtomicOutput {
  std::string finalName;
  std::string writeName;  // the name to open for writing: the temporary, or finalName itself
  bool direct = false;    // writeName is finalName
  int mode = 0666;        // permission bits the committed file gets
  int folder = -1;        // the folder of the temporary, while one is pending
  std::string temporaryBase;  // the temporary's name in that folder
  std::string finalBase;      // the final name's last component
  int slot = -1;              // its entry among the pending temporaries
};

// Picks and creates the temporary (with the permissions a new file of that name
// would get, or those of the file it replaces).  1 done; 0 with errno set.
int atomicOutputBegin(AtomicOutput* output, const char* finalName);
// Renames the finished temporary over the final name; 1 done, 0 with errno set
// (the temporary is then removed).
int atomicOutputCommit(AtomicOutput* output);
// Commits two outputs that belong together, such as a packed file and the tree
// it was packed with: both are replaced, or, when a rename fails, neither (the
// first is put back as it was).  Signals are held off in between.  1 done, 0
// with errno set; both temporaries are gone either way.
int atomicOutputCommitBoth(AtomicOutput* first, AtomicOutput* second);
// Removes the temporary; the final name is left as it was.  Harmless when direct.
void atomicOutputAbandon(AtomicOutput* output);

// The pending temporaries are the one process-wide state of the libraries: a
// signal handler must find them without allocating, so they live in a small
// fixed table (four entries) that Begin enters and Commit, CommitBoth and
// Abandon leave, each with signals held off on the calling thread.  The table
// has no lock: outputs are begun and settled by one thread at a time, which
// is why the library face runs compressFile and expandFile one at a time.
// The program that installs the handler (app/signals.cpp) owns the cleanup.

// The temporary begun last and still pending, as it is opened for writing: an
// empty string when there is none.
const char* atomicOutputPending();
// Removes every pending temporary; safe in a signal handler (it only unlinks).
void atomicOutputRemovePending();

}  // namespace huff
