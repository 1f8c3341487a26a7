// Helper threads that take no signals.
//
// A signal sent to the process goes to any thread that does not block it.
// The program's cleanup handler walks the table of pending temporaries, which
// only the thread running the work writes, with signals held off around each
// change; a handler run on a helper thread would read that table while the
// work thread writes it.  So every helper thread of the libraries starts with
// all signals blocked (a new thread inherits the mask of its creator), and
// signals reach only the threads the program started itself.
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
