// Encoder and Decoder (see huff.h): the packed format for data that comes in
// pieces, and the whole streams of descriptors and iostreams on top of them.
//
// The Encoder keeps the bits of a partial byte between pieces: at most 7, as
// the kernel leaves them.  The Decoder keeps the bytes that it could not yet
// decode.  Nothing marks the end of a packed stream but the end of its bytes,
// so the last two bytes given may be the partial last byte and the trailer:
// only the codes that end before them are decoded, and since a code is at
// most longestCode bits long, those are the codes that begin before the
// stop bit below.  What is left is the held bytes: at most 2 bytes and the
// ceil((FAST_CODE_MAX_BITS - 1) / 8) = 32 bytes of a code that may reach into
// them, HELD_BYTES_MAX in all.
//
// A piece is decoded where it lies.  Held bytes come first: they are joined
// with the piece's first JOIN_BYTES bytes in a buffer on the stack, which is
// enough for the codes decoded there to reach past the held bytes, so that
// the decoding goes on in the piece itself from where they stopped.
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>

#include "codec/engine.h"
#include "huff/coding.h"
#include "huff/errors.h"
#include "huff/huff.h"
#include "huff/tables.h"
#include "messages/facewords.h"

namespace huff {

using detail::guarded;
using detail::TreeAccess;
using Bytes = std::vector<std::uint8_t>;
using ByteSink = detail::VectorSink<Bytes>;

namespace {

constexpr std::size_t JOIN_BYTES = 64;
constexpr std::size_t STREAM_BLOCK_BYTES = std::size_t{1} << 17;

static_assert(Decoder::HELD_BYTES_MAX == 2 + (FAST_CODE_MAX_BITS - 1 + 7) / 8);
// Codes decoded in the joined buffer reach past the held bytes.
static_assert(8 * (JOIN_BYTES - 1) >= FAST_CODE_MAX_BITS);

// The first bit at which no code is decoded yet when the first safeBytes
// bytes are certain to be data: a code that begins before it ends within them.
std::uint64_t stopWithin(std::size_t safeBytes, unsigned longestCode) {
  const std::uint64_t safeBits = 8 * std::uint64_t{safeBytes};
  return safeBits >= longestCode ? safeBits - longestCode + 1 : 0;
}

}  // namespace

Encoder::Encoder(const Tree& tree) noexcept : tree_(tree) {}

std::vector<std::uint8_t> Encoder::update(std::span<const std::uint8_t> text) {
  return guarded([&] {
    FastBitWriter bits{pendingBits_, pendingCount_};
    Bytes packed;
    packed.reserve(text.size() + 8);
    ByteSink sink(&packed);
    detail::encodeBody(TreeAccess::tables(tree_).encoder, &bits, text, &sink);
    pendingBits_ = bits.pending;
    pendingCount_ = bits.count;
    return packed;
  });
}

std::vector<std::uint8_t> Encoder::update(std::string_view text) { return update(detail::bytesOf(text)); }

std::vector<std::uint8_t> Encoder::finish() {
  FastBitWriter bits{pendingBits_, pendingCount_};
  pendingBits_ = 0;
  pendingCount_ = 0;
  return guarded([&] {
    Bytes packed;
    ByteSink sink(&packed);
    detail::encodeEnd(&bits, &sink);
    return packed;
  });
}

Decoder::Decoder(const Tree& tree) noexcept : tree_(tree) {}

std::vector<std::uint8_t> Decoder::update(std::span<const std::uint8_t> packed) {
  return guarded([&] {
    const detail::CodingTables& tables = TreeAccess::tables(tree_);
    const unsigned longest = tables.longestCode;
    Bytes text;
    ByteSink sink(&text);
    std::span<const std::uint8_t> rest = packed;
    std::uint64_t bit = heldBit_;
    // The bytes to hold once this piece is decoded, and their first bit.
    std::span<const std::uint8_t> left;
    std::array<std::uint8_t, HELD_BYTES_MAX + JOIN_BYTES> joined;
    if (heldCount_ > 0) {
      const std::size_t moved = std::min(rest.size(), JOIN_BYTES);
      std::memcpy(joined.data(), held_.data(), heldCount_);
      std::memcpy(joined.data() + heldCount_, rest.data(), moved);
      rest = rest.subspan(moved);
      const std::span<const std::uint8_t> both(joined.data(), heldCount_ + moved);
      const std::size_t unsure = rest.size() >= 2 ? 0 : 2 - rest.size();
      const std::size_t sure = both.size() > unsure ? both.size() - unsure : 0;
      detail::decodeWithin(tables, both, &bit, stopWithin(sure, longest), &sink);
      if (rest.empty()) {
        left = both;
      } else {
        // A whole JOIN_BYTES were joined, so bit is past the held bytes.
        bit -= 8 * std::uint64_t{heldCount_};
        rest = packed;
      }
    }
    if (left.empty() && !rest.empty()) {
      const std::size_t sure = rest.size() >= 2 ? rest.size() - 2 : 0;
      detail::decodeWithin(tables, rest, &bit, stopWithin(sure, longest), &sink);
      left = rest;
    }
    const std::size_t from = static_cast<std::size_t>(bit / 8);
    const std::size_t keep = left.size() - from;
    assert(keep <= HELD_BYTES_MAX);
    if (keep > 0) std::memmove(held_.data(), left.data() + from, keep);
    heldCount_ = keep;
    heldBit_ = static_cast<unsigned>(bit % 8);
    streamBytes_ += packed.size();
    return text;
  });
}

std::vector<std::uint8_t> Decoder::update(std::string_view packed) { return update(detail::bytesOf(packed)); }

std::vector<std::uint8_t> Decoder::finish() {
  const std::array<std::uint8_t, HELD_BYTES_MAX> held = held_;
  const std::span<const std::uint8_t> tail(held.data(), heldCount_);
  const unsigned bit = heldBit_;
  const std::uint64_t streamBytes = streamBytes_;
  heldCount_ = 0;
  heldBit_ = 0;
  streamBytes_ = 0;
  return guarded([&] {
    if (streamBytes < 2) {
      if (streamBytes == 1 && tail[0] == EMPTY_STREAM_BYTE) return Bytes{};
      throw Error(ErrorCode::ShortInput, packedTooShortWords());
    }
    Bytes text;
    ByteSink sink(&text);
    const std::uint64_t endBit = packedValidBits(tail.size(), tail.back(), streamBytes == 2);
    detail::decodeBits(TreeAccess::tables(tree_), tail, bit, endBit, &sink);
    return text;
  });
}

namespace {

// A whole stream through a coder, read and written a block at a time.
template <class Coder, class Read, class Write>
std::uint64_t codeStream(Coder* coder, const Read& read, const Write& write) {
  return guarded([&] {
    Bytes block(STREAM_BLOCK_BYTES);
    std::uint64_t written = 0;
    for (;;) {
      const std::size_t got = read(block.data(), block.size());
      if (got == 0) break;
      const Bytes out = coder->update(std::span<const std::uint8_t>(block.data(), got));
      write(out);
      written += out.size();
    }
    const Bytes out = coder->finish();
    write(out);
    return written + out.size();
  });
}

[[noreturn]] void throwSystem(const char* what, int error) {
  throw Error(ErrorCode::System, systemFailureWords(std::string(what) + ": ", error), error);
}

std::size_t readDescriptor(int fd, std::uint8_t* bytes, std::size_t count) {
  for (;;) {
    const ssize_t got = ::read(fd, bytes, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throwSystem("input read fail", errno);
  }
}

void writeDescriptor(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      detail::throwOutputFailed(systemFailureWords("output write fail: ", errno), errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
}

// iostreams say that they failed, not why.
[[noreturn]] void throwStreamFailed() { throw Error(ErrorCode::System, streamFailedWords(false)); }

// Reads up to count bytes; 0 at the end.  A stream set to throw on failbit
// throws at its end as well, which is no failure.
std::size_t readStream(std::istream& in, std::uint8_t* bytes, std::size_t count) {
  try {
    in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
  } catch (const std::ios_base::failure&) {
    if (in.bad() || !in.eof()) throwStreamFailed();
  }
  if (in.bad() || (in.fail() && !in.eof())) throwStreamFailed();
  return static_cast<std::size_t>(in.gcount());
}

void writeStream(std::ostream& out, std::span<const std::uint8_t> bytes) {
  try {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  } catch (const std::ios_base::failure&) {
    detail::throwOutputFailed(streamFailedWords(true), 0);
  }
  if (!out) detail::throwOutputFailed(streamFailedWords(true), 0);
}

template <class Coder>
std::uint64_t codeDescriptors(int inputFd, int outputFd, const Tree& tree) {
  Coder coder(tree);
  return codeStream(
      &coder, [&](std::uint8_t* bytes, std::size_t count) { return readDescriptor(inputFd, bytes, count); },
      [&](std::span<const std::uint8_t> bytes) { writeDescriptor(outputFd, bytes); });
}

template <class Coder>
std::uint64_t codeStreams(std::istream& in, std::ostream& out, const Tree& tree) {
  Coder coder(tree);
  const std::uint64_t written = codeStream(
      &coder, [&](std::uint8_t* bytes, std::size_t count) { return readStream(in, bytes, count); },
      [&](std::span<const std::uint8_t> bytes) { writeStream(out, bytes); });
  // The flush may run the stream's own code, and the words of a failure take
  // memory too.
  guarded([&] {
    try {
      out.flush();
    } catch (const std::ios_base::failure&) {
      detail::throwOutputFailed(streamFailedWords(true), 0);
    }
    if (!out) detail::throwOutputFailed(streamFailedWords(true), 0);
  });
  return written;
}

}  // namespace

std::uint64_t encodeStream(int inputFd, int outputFd, const Tree& tree) {
  return codeDescriptors<Encoder>(inputFd, outputFd, tree);
}

std::uint64_t decodeStream(int inputFd, int outputFd, const Tree& tree) {
  return codeDescriptors<Decoder>(inputFd, outputFd, tree);
}

std::uint64_t encodeStream(std::istream& in, std::ostream& out, const Tree& tree) {
  return codeStreams<Encoder>(in, out, tree);
}

std::uint64_t decodeStream(std::istream& in, std::ostream& out, const Tree& tree) {
  return codeStreams<Decoder>(in, out, tree);
}

}  // namespace huff
