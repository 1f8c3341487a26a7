// The .hz pipelines as the face calls them (see hzcalls.h): the same steps,
// in the same order, as huffz's jobs take, so that the bytes are huffz's.
#include "huff/hzcalls.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "codec/workcrew.h"
#include "huff/errors.h"
#include "huff/tables.h"
#include "hz/compress.h"
#include "hz/expand.h"
#include "hz/framed.h"
#include "hz/scan.h"
#include "hz/treechoice.h"
#include "messages/hzbufferwords.h"
#include "messages/hzwords.h"

namespace huff::detail {

namespace {

HzTreeRequest requestOf(hz::Trees trees) {
  switch (trees) {
    case hz::Trees::OneTree: return HzTreeRequest::OneFitted;
    case hz::Trees::Builtin: return HzTreeRequest::Builtin;
    case hz::Trees::Given: return HzTreeRequest::File;
    case hz::Trees::Frames: break;
  }
  return HzTreeRequest::Frames;
}

// A write that failed for want of memory (the stream into a vector) is out of
// memory, not the system's refusal.
[[noreturn]] void throwHz(const Failure& failure, const HzWording& wording) {
  if (failure.code == Failed::OutOfMemory || (wording.buffer && failure.code == Failed::Write && failure.error == ENOMEM)) {
    throwOutOfMemory();
  }
  // The face's trees are given as trees, not as tree files, and its versions
  // are the library's, not huffz's.
  if (wording.buffer || failure.code == Failed::NoCode || failure.code == Failed::Version) {
    const std::string words = hzBufferFaultWords(failure);
    throwFailure(failure, wording.buffer ? words : wording.inputName + ": " + words);
  }
  const std::string& name = failure.code == Failed::Write ? wording.outputName : wording.inputName;
  throwFailure(failure, name + ": " + hzFaultWords(failure));
}

void check(const Failure& result, const HzWording& wording) {
  if (result.failed()) throwHz(result, wording);
}

[[noreturn]] void throwSystem(const HzWording& wording, const std::string& name, const char* what) {
  const int error = errno;
  const std::string words = std::string(what) + std::strerror(error);
  throw Error(ErrorCode::System, wording.buffer ? words : name + ": " + words, error);
}

std::uint64_t pack(FileHandle text, FileHandle copy, FileHandle out, const hz::CompressOptions& options,
                   const HzWording& wording) {
  WorkCrew crew(options.threads);
  const HzTreeRequest request = requestOf(options.trees);
  HzTextScan scan;
  check(hzScanText(text, copy, &scan, hzPlansFrames(request), &crew), wording);
  FileHandle source = text;
  if (copy != nullptr) {
    if (std::fflush(copy) != 0) throwSystem(wording, wording.inputName, "the copy of it failed: ");
    source = copy;
  }
  if (fseeko(source, 0, SEEK_SET) != 0) throwSystem(wording, wording.inputName, "cannot read it again: ");
  HzTreeChoice choice;
  const arrayTree& given = TreeAccess::tables(options.tree).tree;
  check(hzChooseTree(scan, request, given, &choice), wording);
  std::uint64_t packedBytes = 0;
  check(choice.kind == HzTreeKind::Framed
            ? hzCompressFrames(source, &scan, out, crew, nullptr, &packedBytes)
            : hzCompress(source, scan, choice.kind, choice.tree, out, crew, nullptr, &packedBytes),
        wording);
  return packedBytes;
}

}  // namespace

std::uint64_t hzPackStream(FileHandle text, FileHandle out, const hz::CompressOptions& options,
                           const HzWording& wording) {
  return pack(text, nullptr, out, options, wording);
}

std::uint64_t hzPackOnce(FileHandle text, FileHandle out, const hz::CompressOptions& options,
                         const HzWording& wording) {
  const StreamCloser copy{hzMemoryFile(wording)};
  return pack(text, copy.file, out, options, wording);
}

void hzExpandStream(FileHandle packed, FileHandle out, const hz::DecompressOptions& options, const HzWording& wording,
                    const std::function<void(std::uint64_t)>& announced) {
  HzHeader header;
  check(hzReadHeader(packed, &header), wording);
  const arrayTree* named = options.tree ? &TreeAccess::tables(*options.tree).tree : nullptr;
  check(hzTakeNamedTree(&header, named), wording);
  if (announced) announced(header.length);
  HzExpandOptions expandOptions;
  expandOptions.threads = options.threads;
  expandOptions.namedTree = named;
  check(hzExpand(packed, header, out, expandOptions), wording);
}

std::uint64_t hzAnnouncedLength(FileHandle packed, const HzWording& wording) {
  HzHeader header;
  check(hzReadHeader(packed, &header), wording);
  return header.length;
}

FileHandle hzMemoryFile(const HzWording& wording) {
  const int fd = memfd_create("huff-hz", MFD_CLOEXEC);
  if (fd < 0) throwSystem(wording, wording.inputName, "no file in memory to hold it: ");
  FileHandle file = fdopen(fd, "w+b");
  if (file == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
    throwSystem(wording, wording.inputName, "no file in memory to hold it: ");
  }
  return file;
}

}  // namespace huff::detail
