// The threads of a program: how many the engine may use (huffz's -T), and
// what each of them takes.
#pragma once

namespace huff {

// 0 means one for each core.  The engine takes the count from the environment
// variable HUFF_THREADS, which this sets for the rest of the run.
void applyThreadCount(unsigned threads);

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
