// Fatal errors of the programs: one line on standard error, any pending
// temporary removed, then exit with the given status.  Only the program layer
// ends the process; the libraries return what went wrong.
#pragma once

#include <string>

#include "messages/failurewords.h"

namespace huff {

// message ": " strerror(errno) on standard error, then exit(status).
[[noreturn]] void fatal(const char* message, int status);
// message ": " reason on standard error, then exit(status): for failures that
// are not system errors.
[[noreturn]] void fatalWithReason(const std::string& message, const std::string& reason, int status);

// The words of a failure (messages/failurewords.h), "message: reason", on
// standard error, then exit(status).
[[noreturn]] inline void fatalWords(const FailureWords& words, int status) {
  fatalWithReason(words.message, words.reason, status);
}

// exit(status) with nothing on standard error: for the failures whose status
// alone says it (generate mode's unreadable text, the bit listing's file).
[[noreturn]] void fatalQuiet(int status);

// line alone on standard error, then exit(status): for a failure whose line
// says everything ("out of memory" of the tree building).
[[noreturn]] void fatalLine(const char* line, int status);

// A line that every fatal error from here on prints after its own, after the
// lines added before it: what the failure means for an output the run has
// already reported (generate mode's "Saved tree", which stands only if the
// packed file is made), or what the user likely meant.  Added on the main
// thread, before the failures it explains.
void addFatalNote(std::string line);

}  // namespace huff
