// A run that is interrupted leaves no temporary behind; the signal is then
// delivered again with its default action, so that the caller sees how the
// program ended (128 + the signal's number in a shell, a core where the
// signal makes one).  huff and huffz share this one handler.
//
// It is set for every signal whose default action ends the process, those
// that a batch system or a terminal sends (SIGXCPU of a CPU limit, SIGQUIT,
// SIGALRM, the user and real-time signals) as much as the faults of a crash,
// but only where that action is still the default: a signal that the caller
// ignores (nohup, trap '' INT) stays ignored, and one that a sanitizer of the
// build handles stays with it, so that its report is not lost.
#include "programs/common/signals.h"

#include <signal.h>

#include <cerrno>

#include "files/atomicfile.h"

namespace huff {

static void removePendingAndReraise(int signal) {
  huff::atomicOutputRemovePending();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  // Delivered once the handler returns and the signal is no longer held; a
  // fault that is not raised again comes back as the instruction is retried.
  raise(signal);
}

static bool handledByDefault(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_DFL;
}

static void removeOn(int signal) {
  if (!handledByDefault(signal)) return;
  struct sigaction handler {};
  handler.sa_handler = removePendingAndReraise;
  // Every other signal waits while the temporaries are removed.
  sigfillset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  sigaction(signal, &handler, nullptr);
}

void removeTemporaryOnSignals() {
  for (int signal :
       {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
        SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS}) {
    removeOn(signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) removeOn(signal);
}

void endOnBrokenPipe(int error) {
  if (error == EPIPE) raise(SIGPIPE);
}

}  // namespace huff
