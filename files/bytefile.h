// Byte-file helpers: a thin layer over the C library's buffered streams.
//
// Every open is binary, every transfer is counted in bytes, and a close reports
// whether the data really reached the file.  The helpers keep no state, print
// nothing and never end the process: callers decide what a failure means.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

namespace huff {

using FileHandle = std::FILE*;  // null: no file is open

constexpr int FILE_READ = 0;    // "rb":  an existing file, for reading
constexpr int FILE_WRITE = 1;   // "wb":  created or emptied, for writing
constexpr int FILE_UPDATE = 2;  // "rb+": an existing file, for reading and writing

// Null for a mode other than the three above (no file is touched) or when the
// platform cannot open the file; errno is left for the caller's report.
FileHandle fileOpen(const char* name, int mode);
int fileIsOpen(FileHandle file);

// Asked before a file is created for writing; there is no portable probe, so
// the answer is always 1 and a full disk shows as a failed write or close.
int diskHasSpace(int bytes);

int fileWrite(FileHandle file, const void* data, int count);  // bytes written
int fileRead(FileHandle file, void* destination, int count);  // bytes read
// Flushes, then closes; 1 only when both succeeded.  The handle is gone either way.
int fileClose(FileHandle file);

// Writes all of bytes to fd, taking up after a short write or a signal;
// false with errno set when a write fails.
bool fileWriteAll(int fd, std::span<const std::uint8_t> bytes);

}  // namespace huff
