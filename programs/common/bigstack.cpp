// The main work runs on a thread of its own with a 20,000,000-byte stack.
//
// Nothing on the program's path needs a deep stack (every walk is a loop and
// every large table is on the heap), but a thread with an explicit stack size
// keeps a run independent of the caller's `ulimit -s` all the same.  When no such thread can be made, the
// work runs on the caller's thread.
#include "programs/common/bigstack.h"

#include <pthread.h>
#include <signal.h>

namespace huff {

namespace {
struct Call {
  int (*body)(int, char**);
  int argc;
  char** argv;
  int result;
};

void* runCall(void* opaque) {
  Call* call = static_cast<Call*>(opaque);
  call->result = call->body(call->argc, call->argv);
  return nullptr;
}

}  // namespace

int runOnLargeStack(int (*body)(int, char**), int argc, char** argv) {
  Call call{body, argc, argv, 0};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return body(argc, argv);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, HUFF_STACK_BYTES) == 0 &&
                       pthread_create(&thread, &attributes, runCall, &call) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return body(argc, argv);
  // Signals sent to the process go to the working thread, which handles them
  // and holds them off where it must; this thread only waits.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_join(thread, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return call.result;
}

}  // namespace huff
