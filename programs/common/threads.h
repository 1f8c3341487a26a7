// The threads of a program: how many its run may use (HUFF_THREADS, huffz's
// -T), and what each of them takes.
#pragma once

#include <optional>

namespace huff {

// The thread count that the programs hand down to the libraries: the one
// given on the command line when there is one, else HUFF_THREADS when it is
// a number of 1 or more, else 0, which the libraries take as all the threads
// the process may use (its CPU affinity).  The libraries never read the
// environment themselves.
unsigned threadsAsked(std::optional<unsigned> given = std::nullopt);

// glibc gives every new thread a stack as large as the soft stack limit
// (8 MiB, mostly) and, once it allocates, a malloc arena of its own that
// reserves 64 MiB more: with a crew of 15, the address space of its stacks
// and arenas alone is more than a `ulimit -v` of 100 MB, in which the run
// itself needs a few MB.  The threads of the libraries need little stack
// (nothing of theirs recurses; their tables are on the heap) and allocate a
// few small blocks a frame, so from here on new threads get stacks of
// THREAD_STACK_BYTES and every thread allocates from the one main arena.  The
// thread with the large stack (bigstack.h) sets its own size.
inline constexpr unsigned long THREAD_STACK_BYTES = 256ul << 10;
void boundThreadMemory();

}  // namespace huff
