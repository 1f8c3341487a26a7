// One run of the coder: the tree, the checks on names, the complete-or-nothing
// output, and the report of every failure.  The bytes themselves are moved by
// an engine (engine.h); this file decides what a run may touch and when.
//
// Order of events, compressing: names checked, tree loaded and checked, text
// file opened, packed file written under a temporary name and renamed.
// Expanding: the same, with the packed file opened before the text file is
// written.  Any failure ends the run with status 10 and leaves every earlier
// file of the output's name as it was.
#include "driver/codec.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "arraytree/treecheck.h"
#include "arraytree/treefile.h"
#include "driver/cli.h"
#include "driver/mytree.h"
#include "driver/progress.h"
#include "files/atomicfile.h"

constexpr int FATAL_STATUS = 10;

static std::string systemReason(int error) { return std::strerror(error); }

// The tree of a run, read from the file once; the reason of a refusal comes
// from that one reading.
static void loadTree(arrayTree* tree, const char* treeName) {
  *tree = mytree_data;
  if (treeName[0] == '\0') return;
  const std::string refused = huff::loadTreeFile(tree, treeName);
  if (!refused.empty()) fatalWithReason("Read tree FAILED", refused, FATAL_STATUS);
  if (const char* fault = arrayTreeCheck(tree)) fatalWithReason("Read tree FAILED", fault, FATAL_STATUS);
}

namespace {
struct NamedFile {
  const char* role;
  const char* name;
};
}  // namespace

static bool sameExistingFile(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void checkDistinctFiles(const char* treeName, const char* packedName, const char* textName) {
  const NamedFile files[] = {{"text file", textName}, {"packed file", packedName}, {"tree file", treeName}};
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const NamedFile& a = files[i];
      const NamedFile& b = files[j];
      if (a.name[0] == '\0' || b.name[0] == '\0') continue;
      if (std::strcmp(a.name, b.name) == 0 || sameExistingFile(a.name, b.name)) {
        fatalWithReason(std::string("same file ") + a.name,
                        std::string("the ") + a.role + " and the " + b.role + " must be different files",
                        FATAL_STATUS);
      }
    }
  }
}

[[noreturn]] static void reportFailure(const CodecOutcome& outcome, int direction, const char* packedName,
                                       const char* textName) {
  const std::string reason = systemReason(outcome.error);
  switch (outcome.failure) {
    case CodecFailure::TextOpen:
      if (direction == 1) fatalWithReason(std::string("text open fail ") + textName, reason, FATAL_STATUS);
      fatalWithReason(std::string("text create fail ") + textName, reason, FATAL_STATUS);
    case CodecFailure::TextRead:
      fatalWithReason(std::string("text read fail ") + textName, reason, FATAL_STATUS);
    case CodecFailure::TextWrite:
      fatalWithReason(std::string("text write fail ") + textName, reason, FATAL_STATUS);
    case CodecFailure::PackedOpen:
      if (direction == 1) fatalWithReason("compress open fail", reason, FATAL_STATUS);
      if (outcome.error == 0) fatalWithReason("bit open fail", "the packed file is shorter than 2 bytes", FATAL_STATUS);
      fatalWithReason("bit open fail", reason, FATAL_STATUS);
    case CodecFailure::PackedRead:
      fatalWithReason(std::string("packed read fail ") + packedName, reason, FATAL_STATUS);
    case CodecFailure::PackedWrite:
      fatalWithReason(std::string("packed write fail ") + packedName, reason, FATAL_STATUS);
    case CodecFailure::NoCode:
      fatalWithReason("no code for byte " + std::to_string(outcome.symbol),
                      "the tree has no leaf for it", FATAL_STATUS);
    case CodecFailure::None:
      break;
  }
  fatalWithReason("internal error", "unknown failure", FATAL_STATUS);
}

int runCodecWith(const CodecEngine* engine, const char* treeName, const char* packedName, const char* textName,
                 int direction, AtomicOutput* generatedTree) {
  checkDistinctFiles(treeName, packedName, textName);
  const bool treeGenerated = generatedTree != nullptr && !generatedTree->writeName.empty();
  arrayTree tree;
  loadTree(&tree, treeGenerated ? generatedTree->writeName.c_str() : treeName);

  const bool compressing = direction == 1;
  if (!compressing && diskHasSpace(TEXT_BUFFER + BITFILE_BUFFER) == 0) fatal("insufficent disk space", FATAL_STATUS);

  const char* inputName = compressing ? textName : packedName;
  const char* outputName = compressing ? packedName : textName;
  AtomicOutput output;
  if (atomicOutputBegin(&output, outputName) != 1) {
    if (compressing) fatal("compress open fail", FATAL_STATUS);
    fatalWithReason(std::string("text create fail ") + textName, systemReason(errno), FATAL_STATUS);
  }

  ProgressLine progress;
  progressBegin(&progress, inputName);
  const CodecProgress report{progressReport, &progress};
  const CodecOutcome outcome =
      compressing ? engine->compress(&tree, textName, output.writeName.c_str(), &report)
                  : engine->expand(&tree, packedName, output.writeName.c_str(), &report);
  progressEnd(&progress);

  if (outcome.failure != CodecFailure::None) {
    const int error = errno;
    atomicOutputAbandon(&output);
    errno = error;
    reportFailure(outcome, direction, packedName, textName);
  }
  const int committed = treeGenerated ? atomicOutputCommitBoth(&output, generatedTree) : atomicOutputCommit(&output);
  if (committed != 1) {
    const std::string reason = systemReason(errno);
    fatalWithReason(std::string(compressing ? "packed write fail " : "text write fail ") + outputName, reason,
                    FATAL_STATUS);
  }
  return 1;
}

int runCodec(const char* treeName, const char* packedName, const char* textName, int direction) {
  return runCodecWith(&fastEngine, treeName, packedName, textName, direction);
}
