// Points where the tests of huffz can hold a run, to force an order of events
// that otherwise takes luck: a file changed between the two readings, another
// run taking the output's name first.  Only the test build of the program
// (huffz_hooked, never installed) acts on them; in huffz itself testPoint
// does nothing.
//
// In huffz_hooked, HUFFZ_TEST_POINT="NAME:PATH" makes the point NAME create
// the file PATH.reached, which holds the process's id, and wait until PATH.go
// exists (at most a minute), so a test can act while the run stands still
// and then let it go on.
#pragma once

namespace huff {

void testPoint(const char* name);

}  // namespace huff
