// -T: the number of threads the engine may use.
#pragma once

// 0 means one for each core.  The engine takes the count from the environment
// variable HUFF_THREADS, which this sets for the rest of the run.
void applyThreadCount(unsigned threads);
