// A way to give back the heap blocks of one fuzz input.
//
// The huffman module never frees its nodes and list cells: a run of huff ends
// soon after it builds one tree.  A fuzzer builds a tree for every input, so
// the blocks of each build must be returned, or the leak checker stops the run
// and memory grows without bound.  Every operator new of a fuzz program goes
// through scratch_heap.cpp; the blocks made between scratchHeapBegin and
// scratchHeapRelease that are still live then are freed.  Nothing built in
// that window may be used after it.
#pragma once

void scratchHeapBegin();
void scratchHeapRelease();
