// The face's one way into the .hz pipelines of hz/: the first reading of a
// text, the choice of its trees, the packing, and the checked expansion, with
// their failures thrown as huff::Error.  Everything of hz/'s own entry points
// and result types is known here and nowhere else in huff/, so that the
// buffers and the files of the face (hz.cpp) stand on streams alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "files/bytefile.h"
#include "huff/huff.h"

namespace huff::detail {

// How a failure is worded: of a buffer, or of the files named (huffz's
// "NAME: damaged: the file is cut short").
struct HzWording {
  bool buffer = true;
  std::string inputName;
  std::string outputName;  // the name a failed write is said of
};

// Packs text, which stands at its start, is read to its end and can be read
// again at offsets through its descriptor, into out as huffz packs it with
// the trees that options ask for; returns the bytes written.  out is left in
// its buffer: its close (or flush) is the caller's to check.
std::uint64_t hzPackStream(FileHandle text, FileHandle out, const hz::CompressOptions& options,
                           const HzWording& wording);
// Packs text, which stands at its start and need not be seekable (a pipe), as
// hzPackStream does, copying it into an unnamed file on its first reading.
std::uint64_t hzPackOnce(FileHandle text, FileHandle out, const hz::CompressOptions& options,
                         const HzWording& wording);
// Expands the .hz data of packed, which stands at its start, into out,
// checked as huffz checks it; out is left in its buffer as above.  announced,
// unless empty, is given the length that the header announces before a byte
// is expanded (it may throw, to refuse it).
void hzExpandStream(FileHandle packed, FileHandle out, const hz::DecompressOptions& options, const HzWording& wording,
                    const std::function<void(std::uint64_t)>& announced = {});
// The length that the header of packed, which stands at its start, announces.
std::uint64_t hzAnnouncedLength(FileHandle packed, const HzWording& wording);

// Owns a stream and closes it, unless its file is taken (set to null) first.
struct StreamCloser {
  FileHandle file = nullptr;
  explicit StreamCloser(FileHandle opened) : file(opened) {}
  StreamCloser(StreamCloser&& other) noexcept : file(std::exchange(other.file, nullptr)) {}
  StreamCloser(const StreamCloser&) = delete;
  StreamCloser& operator=(const StreamCloser&) = delete;
  ~StreamCloser() {
    if (file != nullptr) std::fclose(file);
  }
};

// An unnamed file in memory (memfd), open for reading and writing; throws
// System when none can be made.
FileHandle hzMemoryFile(const HzWording& wording);

}  // namespace huff::detail
