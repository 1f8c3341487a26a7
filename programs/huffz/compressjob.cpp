// Compressing one input into an .hz file.
//
// The text is read twice: once to count its bytes (the frames and their trees,
// or the one fitted tree, and the length and CRC-32 of the header) and once to
// code it.  A regular file is simply read again; anything else (standard
// input, a pipe) is copied into an unnamed temporary file during the first
// reading, so that it gets a fitted tree too and memory stays small whatever
// its size.  Which tree it gets is hz/treechoice.h's to say.
#include "programs/huffz/compressjob.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "hz/compress.h"
#include "hz/framed.h"
#include "hz/treechoice.h"
#include "programs/common/progress.h"
#include "programs/huffz/jobfiles.h"
#include "programs/huffz/testpoint.h"

namespace huff {

namespace {

// What the options ask of the tree (hz/treechoice.h).
HzTreeRequest treeRequest(const HuffzOptions& options) {
  if (options.builtin) return HzTreeRequest::Builtin;
  if (!options.treeName.empty()) return HzTreeRequest::File;
  if (options.oneTree) return HzTreeRequest::OneFitted;
  return HzTreeRequest::Frames;
}

}  // namespace

Failure scanForPacking(const HuffzOptions& options, int level, std::FILE* text, std::FILE* copy, WorkCrew& crew,
                       HzTextScan* scan) {
  return hzScanText(text, copy, scan, hzPlansFrames(treeRequest(options)), &crew, HZ_KEPT_PLAN_FOR_THREADS,
                    hzPlanOptionsOf(level));
}

Failure packScanned(const HuffzRun& run, std::FILE* text, HzTextScan* scan, std::FILE* out, WorkCrew& crew,
                    const CodecProgress* progress, std::uint64_t* packedBytes) {
  HzTreeChoice choice;
  // Its one failure is running out of memory, which ends the run (main.cpp).
  if (hzChooseTree(*scan, treeRequest(*run.options), run.fileTree, &choice).failed()) throw std::bad_alloc();
  return choice.kind == HzTreeKind::Framed
             ? hzCompressFrames(text, scan, out, crew, progress, packedBytes)
             : hzCompress(text, *scan, choice.kind, choice.tree, out, crew, progress, packedBytes);
}

namespace {

// The first reading; the text to code is left at its start in *text (the
// input itself, or the spool, which *spool then owns).
bool scanInput(HuffzRun* run, const InputFile& input, WorkCrew* crew, huff::HzTextScan* scan, std::FILE** text,
               std::FILE** spool) {
  const std::string shown = shownName(input.name);
  if (!input.regular) {
    *spool = unnamedTemporary();
    if (*spool == nullptr) {
      reportError(run, shown, std::string("no temporary file to hold it: ") + std::strerror(errno));
      return false;
    }
  }
  // Standard input may be a regular file already read in part: its text starts where it stands.
  const off_t start = input.regular ? ftello(input.file) : 0;
  huff::Failure scanned = scanForPacking(*run->options, huffzLevel(*run->options), input.file, *spool, *crew, scan);
  if (!scanned.failed() && *spool != nullptr && std::fflush(*spool) != 0) scanned = {huff::Failed::Write, errno};
  if (scanned.failed()) {
    if (scanned.code == huff::Failed::Write) {
      reportError(run, shown, std::string("the temporary copy failed: ") + std::strerror(scanned.error));
    } else {
      reportError(run, shown, hzFaultWords(scanned));
    }
    return false;
  }
  *text = *spool != nullptr ? *spool : input.file;
  if (start < 0 || fseeko(*text, *spool != nullptr ? 0 : start, SEEK_SET) != 0) {
    reportError(run, shown, std::string("cannot read it again: ") + std::strerror(errno));
    return false;
  }
  return true;
}

struct SpoolCloser {
  std::FILE* file = nullptr;
  ~SpoolCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

}  // namespace

void compressJob(HuffzRun* run, const std::string& name) {
  const HuffzOptions& options = *run->options;
  const bool isStdin = name == "-";
  const bool toStdout = options.toStdout || (isStdin && options.outputName.empty());
  const std::string shown = shownName(name);
  if (toStdout && !options.force && isatty(STDOUT_FILENO) == 1) {
    reportError(run, "", "compressed data not written to a terminal (use -f to force)");
    return;
  }
  if (const std::size_t suffix = packedSuffixLength(options, name);
      !isStdin && !toStdout && options.outputName.empty() && suffix > 0 && !options.force) {
    reportNote(*run, name, "already has the " + name.substr(name.size() - suffix) + " suffix, left unchanged");
    return;
  }
  InputFile input;
  if (!openInput(run, name, &input, isStdin || readsAnyInput(options))) return;
  // The output is checked and prepared before anything of the input is read:
  // a refused run leaves a pipe's data to whoever reads it next.
  const std::string outputName = toStdout ? "" : !options.outputName.empty() ? options.outputName : name + options.suffix;
  FileOutput output;
  if (!toStdout && !beginOutput(run, input, outputName, &output)) return;

  // The one crew of the job's threads, started once for both passes.
  WorkCrew crew(*options.threads);
  huff::HzTextScan scan;
  SpoolCloser spool;
  std::FILE* text = nullptr;
  if (!scanInput(run, input, &crew, &scan, &text, &spool.file)) return;
  testPoint("between-passes");
  std::FILE* out = toStdout ? stdout : output.file;

  ProgressLine progress;
  if (!isStdin && !options.quiet) progressBegin(&progress, name.c_str(), "huffz");
  const CodecProgress report{progressReport, &progress};
  std::uint64_t packedBytes = 0;
  huff::Failure packed = packScanned(*run, text, &scan, out, crew, &report, &packedBytes);
  progressEnd(&progress);
  if (!packed.failed() && toStdout && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)) {
    packed = {huff::Failed::Write, errno};
  }
  if (packed.failed()) {
    std::string message = hzFaultWords(packed);
    if (packed.code == huff::Failed::NoCode) message += " " + options.treeName;
    reportError(run, packed.code == huff::Failed::Write && !toStdout ? outputName : shown, message);
    return;
  }
  if (!toStdout && !commitOutput(run, input, &output)) return;

  // A packed file larger than its input is no fault (a tiny file, or one
  // already compressed): -v shows it, as gzip and zstd do.
  reportVerbose(*run, shown + ": " + sizesLine(scan.length, packedBytes));
  if (!toStdout) removeInput(run, input);
}

}  // namespace huff
