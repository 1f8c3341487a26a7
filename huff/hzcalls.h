// The face's one way into the .hz pipelines of hz/: the two readings of a
// text (its count, its choice of trees, its packing) and the checked
// expansion, with their failures thrown as huff::Error.  Everything of hz/'s
// own entry points and result types is known here and nowhere else in huff/,
// so that the buffers, files and descriptors of the face (hz.cpp) stand on
// streams alone, and every one of them packs and expands as huffz does: huffz
// itself goes through the descriptors.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "common/textsource.h"
#include "common/workcrew.h"
#include "files/blockwriter.h"
#include "files/bytefile.h"
#include "huff/huff.h"
#include "hz/input.h"
#include "hz/scan.h"
#include "hz/seek.h"

namespace huff::detail {

// How a failure is worded: of a buffer ("damaged: the data is cut short"), or
// of a file ("damaged: the file is cut short"), after the name of the file
// at fault when names are given ("in.hz: damaged: ...").
struct HzWording {
  bool buffer = true;
  std::string inputName;
  std::string outputName;  // the name a failed write is said of
  const Tree* tree =
      nullptr;  // the tree the call was given, which a byte without a code or data that needs another names
};

// The two readings of a packing, on one crew for every text packed.
class HzPacker {
 public:
  // BadArgument for a level outside 1..9.
  explicit HzPacker(const hz::CompressOptions& options);

  // The first look at a text read at offsets from start to its end (a
  // regular file's descriptor, or memory), which the packing reads (again,
  // for one stream, which counts it here) and which stays until then.
  // Returns the text's length.
  std::uint64_t scan(const TextSource& text, std::uint64_t start, const HzWording& wording);
  // The second reading: the text last scanned packed into out; returns the
  // bytes written.  A stream is left in its buffer: its flush or close is
  // the caller's to check.
  std::uint64_t pack(const OutputTarget& out, const HzWording& wording);
  // A text that cannot be read again (a pipe, a terminal), from where its
  // descriptor stands to its end, packed into out a window at a time as it
  // is read (hz/windows.h), each window flushed as it is written.
  hz::Sizes packStream(int text, FileHandle out, const HzWording& wording);

 private:
  HzScanOptions scanOptions();

  hz::CompressOptions options_;
  WorkCrew crew_;
  HzTextScan scan_{};
  std::optional<TextSource> source_;  // what the second reading reads; none before a scan
  std::uint64_t start_ = 0;
};

// The .hz data of data packed by packer, with its options and crew, into out
// (hz::compressTo), and its bytes: data and out are read and written where
// they lie.
std::size_t hzCompressInto(HzPacker* packer, std::span<const std::uint8_t> data, std::span<std::uint8_t> out);
// The text of the .hz data of packed into out (hz::decompressTo), the frames
// decoded by crew unless it is null, and its bytes.
std::size_t hzDecompressInto(std::span<const std::uint8_t> packed, std::span<std::uint8_t> out,
                             const hz::DecompressOptions& options, WorkCrew* crew);

// Expands the .hz data of packed, which stands where it begins, into out
// (null: checked, nothing written), checked as huffz checks it; a stream is
// left in its buffer as above.  announced, unless empty, is given the length
// that the first header announces before a byte is expanded (it may throw, to
// refuse it).  crew, unless null, decodes the frames (a Decompressor's, kept
// between files).  Returns the length of the text of every member.
std::uint64_t hzExpandStream(HzInput* packed, const OutputTarget* out, const hz::DecompressOptions& options,
                             const HzWording& wording, const std::function<void(std::uint64_t)>& announced = {},
                             WorkCrew* crew = nullptr);
// Tells each every member of the .hz data of packed, which stands where it
// begins (hz::members).
void hzListStream(HzInput* packed, const hz::DecompressOptions& options, const HzWording& wording,
                  const std::function<void(const hz::Member&)>& each);

// The identifier by which .hz data names tree.
std::uint32_t hzTreeIdOf(const Tree& tree) noexcept;

// The largest .hz data of a text of textSize bytes coded with tree in one
// stream under a header that names it (saturating at SIZE_MAX): a choice of
// trees never makes more, since it takes the built-in tree wherever the
// others would make a larger file (hz::compressedSizeBound).  typed: a type
// is given, which a header of values then names even for a text too short
// for anything but one segment (the default transforms none of those).
std::size_t hzPackedSizeBound(std::size_t textSize, const Tree& tree, bool typed) noexcept;

// The length that the header of packed, which stands at its start, announces.
std::uint64_t hzAnnouncedLength(HzInput* packed, const HzWording& wording);

// The index of the .hz file read at offsets from 0 to end, for a Reader.
std::unique_ptr<HzSeekIndex> hzOpenIndex(const TextSource& file, std::uint64_t end, const hz::ReaderOptions& options,
                                         const HzWording& wording);
// A read of a Reader.
std::size_t hzReadIndexed(const HzSeekIndex& index, std::uint64_t offset, std::span<std::uint8_t> out,
                          const hz::ReaderOptions& options, const HzWording& wording);

// Throws System for errno, with what, said of the input (or of the output).
[[noreturn]] void throwHzSystem(const HzWording& wording, const char* what, bool output = false);

}  // namespace huff::detail
