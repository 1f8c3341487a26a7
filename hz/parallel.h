// Running the frames of an .hz file side by side, on the run's crew
// (codec/workcrew.h).  Frames are independent, so each is coded by whichever
// thread takes it next; every result goes into the frame's own slot, so the
// output is the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>

#include "codec/workcrew.h"

namespace huff {

// Calls work(k, worker) once for every k below count on the crew's threads,
// the caller's among them; worker (below crew.threads()) tells the threads
// apart, so that each can have scratch room of its own.  When work throws (it
// may run out of memory), no further k is begun, and the first exception is
// thrown again on the caller's thread once all the threads are done.
void hzParallelFor(WorkCrew& crew, std::size_t count, const std::function<void(std::size_t, unsigned)>& work);

// The same on a crew of threads made for this call alone.
void hzParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& work);

}  // namespace huff
