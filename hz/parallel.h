// Running the frames of an .hz file side by side.  Frames are independent, so
// each is coded by whichever thread takes it next; every result goes into the
// frame's own slot, so the output is the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>

namespace huff {

// HUFF_THREADS when it holds a count from 1 up, else the processors this
// process may run on (its CPU affinity), at least 1.
unsigned hzThreadCount();

// Calls work(k, worker) once for every k below count, on up to threads
// threads, the caller's among them; worker (below threads) tells the threads
// apart, so that each can have scratch room of its own.  work must not throw:
// everything it needs is made before.  A thread that cannot be started leaves
// its share to the others.
void hzParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& work);

}  // namespace huff
