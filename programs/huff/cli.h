// The command line of huff: what a run is asked to do, read from the
// arguments, and the running of it.
#pragma once

#include <string>

namespace huff {

enum class RunMode { Compress, Expand, Generate };

// One run of huff: its three names (of any length) and its mode.  Made once
// by parseRun and passed down; nothing else writes it.
struct RunRequest {
  std::string textFileName = "comptest.txt";  // input of compression and generation, output of expansion
  std::string packedFileName = "comptest.huf";  // output of compression, input of expansion
  std::string treeFileName;                     // empty: the built-in tree
  RunMode mode = RunMode::Compress;
  bool modeGiven = false;  // a fourth argument was given: its first character is echoed
  char modeLetter = '\0';
};

// The defaults, overridden by up to four positional arguments.  Reads nothing
// but the arguments.
RunRequest parseRun(int argc, char** argv);
// Prints the fixed lines, then runs the mode; failures end the process
// (fatal, status 10, or 2 for a text that generate mode cannot read).
void runRequest(const RunRequest& request);
// parseRun, then runRequest; always 0.
int parseArguments(int argc, char** argv);
// The whole of a run of huff, signal cleanup and the last-resort reports
// included; returns its exit status.
int huffMain(int argc, char** argv);

// True when name is the file of standard output (/dev/stdout, /proc/self/fd/1,
// or the same file as descriptor 1).
bool namesStandardOutput(const char* name);

}  // namespace huff
