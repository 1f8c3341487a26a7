// A run that is interrupted leaves no temporary behind; the signal is then
// delivered again with its default action, so that the caller sees how the
// program ended.  huff and huffz share this one handler.
#include "programs/common/signals.h"

#include <csignal>

#include "files/atomicfile.h"

namespace huff {

static void removePendingAndReraise(int signal) {
  huff::atomicOutputRemovePending();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A signal that the caller ignores (nohup, trap '' INT) stays ignored.
static bool ignoredByCaller(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void removeTemporaryOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    if (!ignoredByCaller(signal)) std::signal(signal, removePendingAndReraise);
  }
}

}  // namespace huff
