// Runs a function on a thread with a stack of its own, so that the program does
// not depend on the stack limit of whoever started it.
#pragma once

namespace huff {

constexpr long HUFF_STACK_BYTES = 20000000;

// Returns the function's result; if no such thread can be made, runs it on the
// caller's stack instead.
int runOnLargeStack(int (*body)(int, char**), int argc, char** argv);

}  // namespace huff
