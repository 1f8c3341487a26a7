// Outputs that appear complete or not at all.
//
// An output to a regular file (or to a name that does not exist yet) is written
// under a fresh temporary name in the same folder and renamed over the final
// name only when it is complete, so a run that fails or is killed leaves any
// earlier file of that name as it was.  An output that is not a regular file (a
// pipe, /dev/stdout, a device) is written directly under its own name.
#pragma once

#include <string>

struct AtomicOutput {
  std::string finalName;
  std::string writeName;  // the name to open for writing: the temporary, or finalName itself
  bool direct = false;    // writeName is finalName
  int mode = 0666;        // permission bits the committed file gets
};

// Picks and creates the temporary (with the permissions a new file of that name
// would get, or those of the file it replaces).  1 done; 0 with errno set.
int atomicOutputBegin(AtomicOutput* output, const char* finalName);
// Renames the finished temporary over the final name; 1 done, 0 with errno set
// (the temporary is then removed).
int atomicOutputCommit(AtomicOutput* output);
// Removes the temporary; the final name is left as it was.  Harmless when direct.
void atomicOutputAbandon(AtomicOutput* output);

// The temporary being written right now, if any, so that a signal handler can
// remove it: an empty string when there is none.  One at a time per process.
const char* atomicOutputPending();
