// The main work runs on a thread of its own with a 20,000,000-byte stack.
//
// Code generation recurses once per tree level with code buffers at each level,
// and a run keeps its code table on the stack; a thread with an explicit stack
// size makes that independent of the caller's `ulimit -s`.
#include "driver/bigstack.h"

#include <pthread.h>

namespace {
struct Call {
  int (*body)(int, char**);
  int argc;
  char** argv;
  int result;
};
}  // namespace

static void* runCall(void* opaque) {
  Call* call = static_cast<Call*>(opaque);
  call->result = call->body(call->argc, call->argv);
  return nullptr;
}

int runOnLargeStack(int (*body)(int, char**), int argc, char** argv) {
  Call call{body, argc, argv, 0};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return body(argc, argv);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, HUFF_STACK_BYTES) == 0 &&
                       pthread_create(&thread, &attributes, runCall, &call) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return body(argc, argv);
  pthread_join(thread, nullptr);
  return call.result;
}
