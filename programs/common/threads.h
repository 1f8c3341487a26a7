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
//
// The blocks of a packing (the planner's windows, the writer's block, the
// coders' rooms: some 11 MB, whatever the size of the text) are made and
// freed again for every file.  glibc gives blocks of that size mappings of
// their own, or takes them from the heap and gives the heap back to the
// system as they are freed; either way every file paid mappings or brk calls
// and their page faults, with shootdowns of the TLBs of the threads about,
// and a run over many small files spent most of its time in the kernel.  So
// blocks up to HEAP_BLOCK_BYTES come from the heap, which keeps up to
// HEAP_KEPT_BYTES of freed memory, and the next file takes the same pages.
// The price: what one stage of a large file frees stays for the next, a
// few MB more at its peak (docs/performance.md).
inline constexpr unsigned long THREAD_STACK_BYTES = 256ul << 10;
inline constexpr int HEAP_BLOCK_BYTES = 4 << 20;
inline constexpr int HEAP_KEPT_BYTES = 32 << 20;
void boundThreadMemory();

}  // namespace huff
