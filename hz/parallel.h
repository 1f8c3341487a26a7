// Running the frames of an .hz file side by side.  Frames are independent, so
// each is coded by whichever thread takes it next; every result goes into the
// frame's own slot, so the output is the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>

#include "codec/fasttuning.h"

namespace huff {

// The frames' threads are the engine's: HUFF_THREADS, else the CPU affinity.
inline unsigned hzThreadCount() { return fastDefaultThreads(); }

// Calls work(k, worker) once for every k below count, on up to threads
// threads, the caller's among them; worker (below threads) tells the threads
// apart, so that each can have scratch room of its own.  A thread that cannot
// be started leaves its share to the others.  When work throws (it may run
// out of memory), no further k is begun, and the first exception is thrown
// again on the caller's thread once all the threads are done.
void hzParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& work);

}  // namespace huff
