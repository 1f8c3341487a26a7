// huffz: the everyday file tool over the .hz format.
//
//   huffz [OPTION]... [FILE]...      (unhuffz: huffz -d, huffzcat: huffz -dc)
//
// Each input is one job; a job that fails is reported and the next one runs,
// and the exit status is that of the worst (report.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "huff/huff.h"
#include "programs/common/bigstack.h"
#include "programs/common/signals.h"
#include "programs/common/threads.h"
#include "programs/huffz/benchjob.h"
#include "programs/huffz/compressjob.h"
#include "programs/huffz/expandjob.h"
#include "programs/huffz/inputs.h"
#include "programs/huffz/listing.h"
#include "programs/huffz/options.h"
#include "programs/huffz/report.h"
#include "programs/huffz/trainjob.h"

using namespace huff;

// --tree is read once, before any file is touched, as huff reads a tree file:
// loaded over the built-in tree, then checked.
static bool loadTreeOption(HuffzRun* run) {
  const std::string& name = run->options->treeName;
  std::string whyNot;
  try {
    run->givenTree = huff::Tree::tryLoad(name, &whyNot, shownName(name));
  } catch (const huff::Error&) {
    throw std::bad_alloc();  // all it throws for
  }
  if (!run->givenTree) reportError(run, name, "not a usable tree file: " + whyNot);
  return run->givenTree.has_value();
}

// Standard output holds what the run printed or packed, so a write of it that
// failed (a full disk, /dev/full, a closed pipe) fails the run, whatever the
// mode; a job that reported its own failed write is not reported twice.
static int withOutputChecked(int status) {
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) return status;
  if (!flushed) endOnBrokenPipe(error);
  if (status != HUFFZ_ERROR) std::fprintf(stderr, "huffz: write failed: %s\n", std::strerror(flushed ? EIO : error));
  return HUFFZ_ERROR;
}

static int huffzRun(int argc, char** argv, HuffzOptions& options, HuffzRun* run) {
  const std::string error = parseHuffzOptions(argc, argv, &options);
  if (!error.empty()) {
    std::fprintf(stderr, "huffz: %s\nTry 'huffz --help' for more information.\n", error.c_str());
    return HUFFZ_ERROR;
  }
  if (options.help) {
    std::fputs(huffzUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("huffz %s\n", HUFF_VERSION);
    return 0;
  }
  if (options.files.empty()) options.files.emplace_back("-");
  options.threads = threadsAsked(options.threads);
  removeTemporaryOnSignals();

  if (options.train) {
    trainJob(run);
    return run->status;
  }
  // A tree given to -d, -t or -l is the one that files naming a tree need
  // (a listing expands such a member to find where the next one begins).
  if (!options.treeName.empty() && !loadTreeOption(run)) return run->status;
  if (options.mode == HuffzMode::List) {
    listInputs(run);
    return run->status;
  }
  for (const std::string& name : options.files) {
    forEachInput(run, name, [&](const FilePlace& input) {
      run->job = shownName(input.name);
      if (options.bench) {
        benchJob(run, input);
      } else if (options.mode == HuffzMode::Compress) {
        compressJob(run, input);
      } else {
        expandJob(run, input);
      }
    });
  }
  run->job.clear();
  return run->status;
}

// Running out of memory ends the run, as it ends huff's: the job's output is
// abandoned (its temporary removed) on the way out of it, and the rest of the
// inputs are left alone.
static int huffzMain(int argc, char** argv) {
  HuffzOptions options;
  HuffzRun run{&options};
  try {
    run.status = huffzRun(argc, argv, options, &run);
  } catch (const std::bad_alloc&) {
    reportError(&run, run.job, std::string("out of memory: ") + std::strerror(ENOMEM));
  }
  return withOutputChecked(run.status);
}

int main(int argc, char** argv) {
  boundThreadMemory();
  return runOnLargeStack(huffzMain, argc, argv);
}
