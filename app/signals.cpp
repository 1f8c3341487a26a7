// An interrupted job leaves no temporary behind; the signal is then delivered
// again with its default action, so that the caller sees how huffz ended.
#include "app/signals.h"

#include <unistd.h>

#include <csignal>

#include "files/atomicfile.h"

static void removePendingAndReraise(int signal) {
  const char* pending = atomicOutputPending();
  if (pending[0] != '\0') unlink(pending);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void removeTemporaryOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(signal, removePendingAndReraise);
}
