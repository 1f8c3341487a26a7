// Fuzz target: the input is an .hz file, of any version (the seeds hold
// files of frames of versions 2 to 4 as well as version-1 files).
//
// Whatever the bytes, reading the header and expanding must end in a result,
// never a crash, and must never write more than the header announces.  A file
// that expands without a fault must have given exactly the announced length
// and CRC-32, checked here again on the bytes themselves.  The walk over the
// frames ends in a result too; it checks no more than expansion does, so a
// file that expands walks, and its frames' texts add up to its length.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "common/endian.h"
#include "fuzz/fuzz_support.h"
#include "hz/crc32.h"
#include "hz/expand.h"
#include "hz/header.h"
#include "hz/input.h"

using namespace huff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > FUZZ_MAX_INPUT || size == 0) return 0;
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (in == nullptr) fuzzFail("fmemopen failed");
  char* written = nullptr;
  std::size_t writtenSize = 0;
  std::FILE* out = open_memstream(&written, &writtenSize);
  if (out == nullptr) fuzzFail("open_memstream failed");

  huff::HzHeader header;
  huff::HzExpandTotals totals;
  huff::Failure result = huff::hzReadHeader(in, &header);
  if (!result.failed()) result = huff::hzExpand(in, header, out, {}, &totals);
  std::fclose(out);
  std::fclose(in);
  const std::string bytes(written, writtenSize);
  std::free(written);

  if (!result.failed() || result.code == huff::Failed::LengthMismatch || result.code == huff::Failed::CrcMismatch) {
    if (bytes.size() > totals.length) fuzzFail("more bytes written than the headers announce");
  }
  std::FILE* walked = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (walked == nullptr) fuzzFail("fmemopen failed");
  huff::HzHeader walkedHeader;
  huff::Failure walk = huff::hzReadHeader(walked, &walkedHeader);
  std::uint64_t walkedText = 0;
  if (!walk.failed()) {
    huff::HzFrameWalk frames(walked, walkedHeader);
    for (huff::HzFrameRecord frame; !walk.failed() && !frames.done(); walkedText += frame.textBytes) walk = frames.next(&frame);
  }
  std::fclose(walked);
  if (!result.failed() && (walk.failed() || walkedText != header.length)) fuzzFail("a file that expands does not walk");

  if (!result.failed()) {
    const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (bytes.size() != totals.length) fuzzFail("expanded to another length than announced");
    // Version 4's CRC-32 follows its frames: the file's last four bytes.
    const std::uint32_t announced =
        huff::hzTrailerBytes(header) == 0 ? header.crc : huff::loadLittleEndian<std::uint32_t>(data + size - 4);
    if (totals.members == 1 && huff::crc32Update(0, text) != announced) {
      fuzzFail("expanded to another CRC-32 than announced");
    }
  }
  return 0;
}
