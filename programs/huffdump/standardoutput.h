// huffdump's standard output, whose loss is a failure of every dump.
#pragma once

namespace huff {

// Puts a stream over descriptor 1 in place of stdout that keeps the errno of
// its first failed write, and checks at exit that everything reached the
// file: one that did not ends the run with "dump write fail standard output"
// and the reason, status 10.  Called first in main.
void watchStandardOutput();

}  // namespace huff
