// -T reaches the engine through HUFF_THREADS (see threads.h): the engine reads
// it where it starts its threads, so huff and huffz are steered the same way,
// and -T given on the command line wins over the variable in the environment.
#include "app/threads.h"

#include <cstdlib>
#include <string>
#include <thread>

void applyThreadCount(unsigned threads) {
  if (threads == 0) threads = std::thread::hardware_concurrency() == 0 ? 1 : std::thread::hardware_concurrency();
  setenv("HUFF_THREADS", std::to_string(threads).c_str(), 1);
}
