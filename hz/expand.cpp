// Expansion with checks (see expand.h).  The engine writes into a stream of our
// own (fopencookie) that passes the bytes on while it counts them and takes
// their CRC-32, and that refuses any byte past the announced length, so that a
// damaged stream cannot grow its output without bound.
//
// An empty text packs into the trailer alone, a stream too short for the
// engine, so it is checked here: exactly the single byte 08.
#include "hz/expand.h"

#include <cerrno>
#include <cstdio>

#include "codec/fastengine.h"
#include "hz/crc32.h"
#include "hz/framed.h"

namespace huff {

namespace {

struct CheckedSink {
  FileHandle out;  // null: count and check only
  std::uint64_t expected;
  std::uint64_t written = 0;
  std::uint32_t crc = 0;
  bool overrun = false;
  int error = 0;
};

ssize_t checkedWrite(void* cookie, const char* data, std::size_t size) {
  auto* sink = static_cast<CheckedSink*>(cookie);
  std::size_t take = size;
  if (sink->expected - sink->written < size) {
    sink->overrun = true;
    take = static_cast<std::size_t>(sink->expected - sink->written);
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data), take);
  sink->crc = crc32Update(sink->crc, bytes);
  sink->written += take;
  if (sink->out != nullptr && std::fwrite(data, 1, take, sink->out) != take) {
    sink->error = errno;
    return -1;
  }
  if (sink->overrun) {
    errno = EFBIG;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

HzResult expandEmpty(FileHandle packed, const HzHeader& header) {
  std::uint8_t rest[2] = {};
  const std::size_t got = std::fread(rest, 1, sizeof rest, packed);
  if (std::ferror(packed) != 0) return HzResult{HzFault::Read, errno};
  if (got == 0) return HzResult{HzFault::CutShort};
  if (got != 1 || rest[0] != 8) return HzResult{HzFault::LengthMismatch};
  if (header.crc != 0) return HzResult{HzFault::CrcMismatch};  // the CRC-32 of nothing
  return {};
}

// A failed write of the output comes first: it is what stopped the engine.
HzResult resultOf(const Failure& outcome, const CheckedSink& sink, const HzHeader& header) {
  if (sink.error != 0) return HzResult{HzFault::Write, sink.error};
  if (sink.overrun) return HzResult{HzFault::LengthMismatch};
  switch (outcome.code) {
    case Failed::None:
      break;
    case Failed::PackedShort:
      return HzResult{HzFault::CutShort};
    case Failed::PackedOpen:
    case Failed::PackedRead:
      return HzResult{HzFault::Read, outcome.error};
    default:
      return HzResult{HzFault::Write, outcome.error};
  }
  if (sink.written != header.length) return HzResult{HzFault::LengthMismatch};
  if (sink.crc != header.crc) return HzResult{HzFault::CrcMismatch};
  return {};
}

}  // namespace

HzResult hzExpand(FileHandle packed, const HzHeader& header, FileHandle text, unsigned threads,
                  const CodecProgress* progress) {
  if (header.tree == HzTreeKind::Framed) return hzExpandFrames(packed, header, text, threads, progress);
  arrayTree tree;
  if (HzResult loaded = hzTreeOf(header, &tree); !loaded.ok()) return loaded;
  if (header.length == 0) return expandEmpty(packed, header);

  CheckedSink sink{text, header.length};
  const cookie_io_functions_t functions{nullptr, checkedWrite, nullptr, nullptr};
  std::FILE* checked = fopencookie(&sink, "wb", functions);
  if (checked == nullptr) return HzResult{HzFault::Write, errno};
  // The engine writes whole blocks; a buffer of the cookie's own would only copy them.
  std::setvbuf(checked, nullptr, _IONBF, 0);
  const Failure outcome = fastExpandStreams(&tree, packed, checked, threads, progress);
  // A close does not report a write that failed before it, so the error flag is asked first.
  const bool failed = std::ferror(checked) != 0;
  const int error = errno;
  const bool closed = std::fclose(checked) == 0;
  HzResult result = resultOf(outcome, sink, header);
  if (result.ok() && (failed || !closed)) result = HzResult{HzFault::Write, failed ? error : errno};
  return result;
}

}  // namespace huff
