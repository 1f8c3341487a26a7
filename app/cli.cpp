// The command line of huff: up to four positional arguments (text file, packed
// file, tree file, mode letter), three fixed lines on standard output, then the
// chosen mode.  Any string is taken as a file name; the files themselves are
// checked where they are used.
//
// When the output of the run is standard output itself, the echo line, the
// fixed lines and the tree's report go to standard error instead, so that the
// data written there is exactly the packed file or the text.
#include "app/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "arraytree/arraytree.h"
#include "app/runcodec.h"
#include "app/generate.h"
#include "files/atomicfile.h"

std::string textFileName;
std::string packedFileName;
std::string treeFileName;

constexpr int FAILED_STATUS = 10;

// A run that is interrupted leaves no temporary behind; the signal is then
// delivered again with its default action, so the caller sees how it ended.
static void removePendingAndReraise(int signal) {
  atomicOutputRemovePending();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A signal that the caller ignores (nohup, trap '' INT) stays ignored.
static bool ignoredByCaller(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

static void removeTemporariesOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    if (!ignoredByCaller(signal)) std::signal(signal, removePendingAndReraise);
  }
}

bool namesStandardOutput(const char* name) {
  if (std::strcmp(name, "/dev/stdout") == 0 || std::strcmp(name, "/proc/self/fd/1") == 0) return true;
  struct stat named {};
  struct stat output {};
  return name[0] != '\0' && stat(name, &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

int parseArguments(int argc, char** argv) {
  int generate = 0;
  int direction = 1;
  if (argc >= 2) textFileName = argv[1];
  if (argc >= 3) packedFileName = argv[2];
  if (argc >= 4) treeFileName = argv[3];
  if (argc >= 5) direction = argv[4][0] == 'g' ? 1 : 0;
  const std::string& outputName = direction == 1 ? packedFileName : textFileName;
  std::FILE* report = namesStandardOutput(outputName.c_str()) ? stderr : stdout;
  if (argc >= 5) {
    const char mode = argv[4][0];
    std::fprintf(report, ">%c<\n", mode);
    if (mode == 'g') {
      generate = 1;
      direction = 1;
    } else {
      direction = 0;
    }
  }
  std::fprintf(report, "arrayTree = %d\n", static_cast<int>(sizeof(arrayTree)));
  std::fprintf(report, "arrayTree = %d\n", static_cast<int>(sizeof(arrayTree)));
  std::fprintf(report, "char = %d\n", static_cast<int>(sizeof(char)));
  // What went to standard error must come before anything that follows there.
  std::fflush(report);

  checkDistinctFiles(treeFileName.c_str(), packedFileName.c_str(), textFileName.c_str());
  if (generate == 1) {
    // The new tree file replaces the old one only together with the packed
    // file made with it: until then, the packed files made with the old tree
    // still have their tree.
    AtomicOutput savedTree;
    generateTree(treeFileName.c_str(), textFileName.c_str(), &savedTree, report);
    runCodecWith(&fastEngine, treeFileName.c_str(), packedFileName.c_str(), textFileName.c_str(), direction,
                 &savedTree);
    return 0;
  }
  runCodec(treeFileName.c_str(), packedFileName.c_str(), textFileName.c_str(), direction);
  return 0;
}

int huffMain(int argc, char** argv) {
  treeFileName = "";
  packedFileName = "comptest.huf";
  textFileName = "comptest.txt";
  removeTemporariesOnSignals();
  try {
    parseArguments(argc, argv);
  } catch (const std::bad_alloc&) {
    fatalWithReason("out of memory", std::strerror(ENOMEM), FAILED_STATUS);
  } catch (const std::exception& unexpected) {
    fatalWithReason("internal error", unexpected.what(), FAILED_STATUS);
  }
  return 0;
}
