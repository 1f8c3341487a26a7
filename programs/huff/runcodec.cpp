// One run of the coder: the tree, the checks on names, the complete-or-nothing
// output, and the report of every failure.  The bytes themselves are moved by
// an engine (engine.h); this file decides what a run may touch and when.
//
// Order of events, compressing: names checked, tree loaded and checked, text
// file opened, packed file written under a temporary name and renamed.
// Expanding: the same, with the packed file opened before the text file is
// written.  Any failure ends the run with status 10 and leaves every earlier
// file of the output's name as it was.
#include "programs/huff/runcodec.h"

#include "codec/fastengine.h"
#include "codec/mytree.h"
#include "files/bitfile.h"
#include "programs/common/fatal.h"
#include "programs/common/progress.h"
#include "programs/common/status.h"
#include "programs/common/threads.h"
#include "run/coderun.h"
#include "run/namecheck.h"
#include "codec/mytree.h"

namespace huff {

constexpr char NO_OPTIONS_NOTE[] = "huff takes no options: every argument is a file name (see man huff)";

// Ends the run with the words of its failure, if there is one.
static void fatalIfFailed(const Failure& failure, const RunNames& names) {
  if (failure.failed()) fatalWords(runFailureWords(failure, names), STATUS_FAILED);
}

static void loadTree(arrayTree* tree, const char* treeName) {
  if (treeName[0] == '\0') {
    *tree = mytree_data;
    return;
  }
  fatalIfFailed(arrayTreeLoadUsable(tree, treeName), {});
}

// The tree file that generate mode has just written, read back from its
// temporary, so that what is compressed is exactly what was saved.
static void loadGeneratedTree(arrayTree* tree, AtomicOutput* generatedTree) {
  fatalIfFailed(arrayTreeLoadUsableOpened(tree, atomicOutputReadBack(generatedTree)), {});
}

void checkDistinctFiles(const char* treeName, const char* packedName, const char* textName, FilesUse use) {
  fatalIfFailed(distinctFilesCheck(treeName, packedName, textName, use),
                {.treeName = treeName, .packedName = packedName, .textName = textName});
}

int runCodecWith(const CodecEngine* engine, const char* treeName, const char* packedName, const char* textName,
                 int direction, AtomicOutput* generatedTree) {
  const bool compressing = direction == 1;
  // A run of generate mode writes the tree file, saved or not.
  const FilesUse use = generatedTree != nullptr ? FilesUse::Generate
                       : compressing            ? FilesUse::Compress
                                                : FilesUse::Expand;
  checkDistinctFiles(treeName, packedName, textName, use);
  const bool treeGenerated = generatedTree != nullptr && !generatedTree->finalName.empty();
  arrayTree tree;
  if (treeGenerated) {
    loadGeneratedTree(&tree, generatedTree);
  } else {
    loadTree(&tree, treeName);
  }

  if (!compressing && diskHasSpace(TEXT_BUFFER + BITFILE_BUFFER) == 0) fatal("insufficent disk space", STATUS_FAILED);

  ProgressLine progress;
  progressBeginOfFile(&progress, compressing ? textName : packedName);
  const CodecProgress report{progressReport, &progress};
  const Failure ran =
      runEngine(engine, &tree, packedName, textName, compressing, threadsAsked(), &report, generatedTree);
  progressEnd(&progress);
  // Every argument is a file name: a text named like an option that does not
  // open was most likely meant as one.
  if (ran.code == Failed::TextOpen && compressing && textName[0] == '-') addFatalNote(NO_OPTIONS_NOTE);
  fatalIfFailed(ran,
                {.treeName = treeName, .packedName = packedName, .textName = textName, .compressing = compressing});
  return 1;
}

int runCodec(const char* treeName, const char* packedName, const char* textName, int direction) {
  return runCodecWith(&fastEngine, treeName, packedName, textName, direction);
}

}  // namespace huff
