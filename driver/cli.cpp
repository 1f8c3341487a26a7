// The command line of huff: up to four positional arguments (text file, packed
// file, tree file, mode letter), three fixed lines on standard output, then the
// chosen mode.  Any string is taken as a file name; the files themselves are
// checked where they are used.
#include "driver/cli.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "arraytree/arraytree.h"
#include "driver/codec.h"
#include "driver/generate.h"
#include "files/atomicfile.h"

std::string textFileName;
std::string packedFileName;
std::string treeFileName;

// A run that is interrupted leaves no temporary behind; the signal is then
// delivered again with its default action, so the caller sees how it ended.
static void removePendingAndReraise(int signal) {
  const char* pending = atomicOutputPending();
  if (pending[0] != '\0') unlink(pending);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

static void removeTemporariesOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(signal, removePendingAndReraise);
}

int parseArguments(int argc, char** argv) {
  int generate = 0;
  int direction = 1;
  if (argc >= 2) textFileName = argv[1];
  if (argc >= 3) packedFileName = argv[2];
  if (argc >= 4) treeFileName = argv[3];
  if (argc >= 5) {
    const char mode = argv[4][0];
    std::printf(">%c<\n", mode);
    if (mode == 'g') {
      generate = 1;
      direction = 1;
    } else {
      direction = 0;
    }
  }
  std::printf("arrayTree = %d\n", static_cast<int>(sizeof(arrayTree)));
  std::printf("arrayTree = %d\n", static_cast<int>(sizeof(arrayTree)));
  std::printf("char = %d\n", static_cast<int>(sizeof(char)));

  checkDistinctFiles(treeFileName.c_str(), packedFileName.c_str(), textFileName.c_str());
  if (generate == 1) generateTree(treeFileName.c_str(), textFileName.c_str());
  runCodec(treeFileName.c_str(), packedFileName.c_str(), textFileName.c_str(), direction);
  return 0;
}

int huffMain(int argc, char** argv) {
  treeFileName = "";
  packedFileName = "comptest.huf";
  textFileName = "comptest.txt";
  removeTemporariesOnSignals();
  parseArguments(argc, argv);
  return 0;
}
