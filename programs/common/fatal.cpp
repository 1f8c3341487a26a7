// Fatal errors: one line on standard error, then exit with the given status.
//
// exit() rather than _exit(): buffered standard output is flushed and open
// streams are closed.  A temporary output that is still pending is removed
// first, so that no partial file is left behind.
#include "programs/common/fatal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "files/atomicfile.h"

namespace huff {

static std::string fatalNotes;

void addFatalNote(std::string line) { fatalNotes += std::move(line) + "\n"; }

void fatal(const char* message, int status) { fatalWithReason(message, std::strerror(errno), status); }

[[noreturn]] static void fatalEnd(int status) {
  std::fputs(fatalNotes.c_str(), stderr);
  atomicOutputRemovePending();
  std::exit(status);
}

void fatalQuiet(int status) {
  atomicOutputRemovePending();
  std::exit(status);
}

void fatalLine(const char* line, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line);
  fatalEnd(status);
}

void fatalWithReason(const std::string& message, const std::string& reason, int status) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", message.c_str(), reason.c_str());
  fatalEnd(status);
}

}  // namespace huff
