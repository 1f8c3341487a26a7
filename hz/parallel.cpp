// Frames side by side (see parallel.h): one round of the crew.
#include "hz/parallel.h"

#include <algorithm>

namespace huff {

void hzParallelFor(WorkCrew& crew, std::size_t count, const std::function<void(std::size_t, unsigned)>& work) {
  crew.run(count, [&work](std::size_t k, unsigned worker) { work(k, worker); });
}

void hzParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& work) {
  WorkCrew crew(static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(threads, 1u))));
  hzParallelFor(crew, count, work);
}

}  // namespace huff
