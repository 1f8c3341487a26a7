// Signals that end huff or huffz take the pending temporaries with them.
#pragma once

namespace huff {

void removeTemporaryOnSignals();

// A write that failed with error EPIPE (a reader that went away, as `| head`
// does) ends the program as that write's SIGPIPE would have ended it, had it
// not been held off a helper thread: quietly, with the pending temporaries
// removed and status 141 in a shell, the same on every output path and as
// gzip and zstd end.  Returns for any other error, and where the caller
// ignores SIGPIPE: the failure is then reported as any other.
void endOnBrokenPipe(int error);

}  // namespace huff
