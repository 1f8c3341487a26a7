// The command line of huff: up to four positional arguments (text file, packed
// file, tree file, mode letter), three fixed lines on standard output, then the
// chosen mode.  Any string is taken as a file name; the files themselves are
// checked where they are used.
//
// When the output of the run is standard output itself, the echo line, the
// fixed lines and the tree's report go to standard error instead, so that the
// data written there is exactly the packed file or the text.
#include "programs/huff/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "arraytree/arraytree.h"
#include "codec/fastengine.h"
#include "files/atomicfile.h"
#include "programs/common/fatal.h"
#include "programs/common/signals.h"
#include "programs/common/status.h"
#include "programs/huff/generate.h"
#include "programs/huff/runcodec.h"

namespace huff {

bool namesStandardOutput(const char* name) {
  if (std::strcmp(name, "/dev/stdout") == 0 || std::strcmp(name, "/proc/self/fd/1") == 0) return true;
  struct stat named {};
  struct stat output {};
  return name[0] != '\0' && stat(name, &named) == 0 && fstat(STDOUT_FILENO, &output) == 0 &&
         named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

RunRequest parseRun(int argc, char** argv) {
  RunRequest request;
  if (argc >= 2) request.textFileName = argv[1];
  if (argc >= 3) request.packedFileName = argv[2];
  if (argc >= 4) request.treeFileName = argv[3];
  if (argc >= 5) {
    request.modeGiven = true;
    request.modeLetter = argv[4][0];
    request.mode = request.modeLetter == 'g' ? RunMode::Generate : RunMode::Expand;
  }
  return request;
}

void runRequest(const RunRequest& request) {
  const bool expanding = request.mode == RunMode::Expand;
  const std::string& outputName = expanding ? request.textFileName : request.packedFileName;
  std::FILE* report = namesStandardOutput(outputName.c_str()) ? stderr : stdout;
  if (request.modeGiven) std::fprintf(report, ">%c<\n", request.modeLetter);
  std::fprintf(report, "arrayTree = %d\n", static_cast<int>(sizeof(arrayTree)));
  std::fprintf(report, "arrayTree = %d\n", static_cast<int>(sizeof(arrayTree)));
  std::fprintf(report, "char = %d\n", static_cast<int>(sizeof(char)));
  // What went to standard error must come before anything that follows there.
  std::fflush(report);

  const char* treeName = request.treeFileName.c_str();
  const char* packedName = request.packedFileName.c_str();
  const char* textName = request.textFileName.c_str();
  const FilesUse use = request.mode == RunMode::Generate ? FilesUse::Generate
                       : expanding                        ? FilesUse::Expand
                                                          : FilesUse::Compress;
  checkDistinctFiles(treeName, packedName, textName, use);
  const int direction = expanding ? 0 : 1;
  if (request.mode == RunMode::Generate) {
    // The new tree file replaces the old one only together with the packed
    // file made with it: until then, the packed files made with the old tree
    // still have their tree.
    AtomicOutput savedTree;
    generateTree(treeName, textName, &savedTree, report);
    // "Saved tree" is on standard output already; a failure from here on
    // says that the tree file was not replaced after all, when it is still
    // pending (a tree written straight into its file has gone out).
    const bool treePending =
        savedTree.kind == AtomicOutput::Kind::Temporary || savedTree.kind == AtomicOutput::Kind::CopiedIn;
    if (treePending && !savedTree.finalName.empty()) {
      addFatalNote(std::string("tree file ") + treeName +
                   " left as it was: it is saved only together with its packed file");
    }
    runCodecWith(&fastEngine, treeName, packedName, textName, direction, &savedTree);
    return;
  }
  runCodec(treeName, packedName, textName, direction);
}

int parseArguments(int argc, char** argv) {
  runRequest(parseRun(argc, argv));
  return 0;
}

int huffMain(int argc, char** argv) {
  removeTemporaryOnSignals();
  try {
    parseArguments(argc, argv);
  } catch (const std::bad_alloc&) {
    fatalWithReason("out of memory", std::strerror(ENOMEM), STATUS_FAILED);
  } catch (const std::exception& unexpected) {
    fatalWithReason("internal error", unexpected.what(), STATUS_FAILED);
  }
  return STATUS_DONE;
}

}  // namespace huff
