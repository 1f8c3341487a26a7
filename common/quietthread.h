// Helper threads that take no signals.
//
// A signal sent to the process goes to any thread that does not block it.
// Every helper thread of the libraries starts with all signals blocked (a new
// thread inherits the mask of its creator), so that signals reach only the
// threads the program started itself, where its one handler
// (programs/common/signals.cpp) removes the pending temporaries of
// files/atomicfile.h and ends the run; and a helper's write to a closed pipe
// or past a file size limit fails with its errno (EPIPE, EFBIG), which the
// library returns, rather than raising a signal on a thread the program does
// not know.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

namespace huff {

// As std::thread's constructor, throwing std::system_error as it does; the
// caller's own mask is unchanged afterwards.
template <typename Body, typename... Args>
std::thread startQuietThread(Body&& body, Args&&... args) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    std::thread thread(std::forward<Body>(body), std::forward<Args>(args)...);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
}

}  // namespace huff
