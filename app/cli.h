// The entry of huff: file names, the command line, the run modes, and the
// driver's small shared routines (fatal errors, strings).
#pragma once

#include <string>

// The three names of a run, filled by main and parseArguments only.  They hold
// names of any length.
extern std::string textFileName;    // input of compression and generation, output of expansion
extern std::string packedFileName;  // output of compression, input of expansion
extern std::string treeFileName;    // empty: the built-in tree

// The whole of a run of huff: defaults, arguments, mode; returns its exit status.
int huffMain(int argc, char** argv);
int parseArguments(int argc, char** argv);

// True when name is the file of standard output (/dev/stdout, /proc/self/fd/1,
// or the same file as descriptor 1).
bool namesStandardOutput(const char* name);

// message ": " strerror(errno) on standard error, then exit(status).
[[noreturn]] void fatal(const char* message, int status);
// message ": " reason on standard error, then exit(status): for failures that
// are not system errors.
[[noreturn]] void fatalWithReason(const std::string& message, const std::string& reason, int status);

int stringLength(const char* text);
char* stringCopy(char* destination, const char* source);
char* stringAppend(char* destination, const char* source);
