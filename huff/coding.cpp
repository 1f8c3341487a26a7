// encode and decode of whole buffers (see huff.h): the only place where the
// library runs the coding kernels.
//
// The kernels want room: fastEncode returns once fewer than
// FAST_ENCODE_MIN_ROOM bytes of output are left, fastDecode once fewer than
// FAST_DECODE_MIN_ROOM, and fastDecode reads up to fastDecodeReach bytes of
// input, past the last bit it decodes.  A sink gives them their room: straight
// into the caller's span while it has enough, through a small scratch buffer
// for the last bytes; or, for a vector result, always through a scratch buffer
// on the stack, appended to the vector, so that no output is zero-filled or
// over-allocated.  On the input side, decode runs the kernel on the caller's
// bytes for every code whose reach stays inside them, and copies the last few
// dozen bytes into a padded buffer of its own, with the bits past the end of
// the stream cleared, so that a code cut short is completed with 0 bits as the
// program completes it.  A short message is then a copy of a few bytes and one
// or two kernel calls: the tables were made with the Tree.
#include <algorithm>
#include <cstring>
#include <limits>

#include "huff/huff.h"
#include "huff/tables.h"

namespace huff {

namespace {

constexpr std::size_t SCRATCH_BYTES = 512;  // at least either kernel's minimum room, twice
constexpr std::size_t VECTOR_SCRATCH_BYTES = 8192;
constexpr std::size_t TRAILER_BYTES = 1;

class SpanSink {
 public:
  explicit SpanSink(std::span<std::uint8_t> out) : out_(out) {}

  std::span<std::uint8_t> room(std::size_t least) {
    direct_ = out_.size() - used_ >= least;
    return direct_ ? out_.subspan(used_) : std::span<std::uint8_t>(scratch_);
  }
  void taken(std::size_t bytes) {
    if (!direct_) {
      if (bytes > out_.size() - used_) throw Error("output full: the buffer has no room for the result");
      std::memcpy(out_.data() + used_, scratch_.data(), bytes);
    }
    used_ += bytes;
  }
  std::size_t used() const { return used_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t used_ = 0;
  bool direct_ = true;
  std::array<std::uint8_t, SCRATCH_BYTES> scratch_;
};

class VectorSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>* out) : out_(out) {}

  std::span<std::uint8_t> room(std::size_t) { return scratch_; }
  void taken(std::size_t bytes) { out_->insert(out_->end(), scratch_.data(), scratch_.data() + bytes); }

 private:
  std::vector<std::uint8_t>* out_;
  std::array<std::uint8_t, VECTOR_SCRATCH_BYTES> scratch_;
};

std::string noCode(int byte) { return "no code for byte " + std::to_string(byte) + ": the tree has no leaf for it"; }

template <class Sink>
void encodeInto(const FastEncoder& encoder, std::span<const std::uint8_t> text, Sink* sink) {
  FastBitWriter bits;
  while (!text.empty()) {
    const FastEncodeResult coded = fastEncode(&encoder, &bits, text, sink->room(FAST_ENCODE_MIN_ROOM));
    sink->taken(coded.produced);
    text = text.subspan(coded.consumed);
    if (coded.missing >= 0) throw Error(noCode(coded.missing));
  }
  sink->taken(fastEncodeFinish(&bits, sink->room(2).data()));
}

// The valid bits of a packed stream of at least 2 bytes, as the program's
// reader finds its end: a trailer above 8 counts as 8, a trailer of 0 as no
// bit of the last data byte, but the first bit is always read.
std::uint64_t validBits(std::span<const std::uint8_t> packed) {
  const std::uint8_t trailer = packed.back();
  const std::uint64_t lastBits = trailer > 8 ? 8 : trailer;
  const std::uint64_t bits = 8 * std::uint64_t{packed.size() - 2} + lastBits;
  return bits == 0 ? 1 : bits;
}

template <class Sink>
void decodeRange(const FastDecoder& decoder, const std::uint8_t* data, std::uint64_t* bit, std::uint64_t stopBit,
                 Sink* sink) {
  while (*bit < stopBit) {
    const FastDecodeResult decoded = fastDecode(&decoder, data, *bit, stopBit, sink->room(FAST_DECODE_MIN_ROOM));
    *bit = decoded.endBit;
    sink->taken(decoded.produced);
  }
}

// The last stop bit whose reach stays inside bytes readable bytes, or 0.
std::uint64_t directStop(std::size_t readable) {
  const std::uint64_t usable = readable > FAST_DECODE_PAD + 1 ? 8 * std::uint64_t{readable - FAST_DECODE_PAD - 1} : 0;
  const std::uint64_t margin = FAST_CODE_MAX_BITS + 7;
  return usable > margin ? usable - margin : 0;
}

// After the direct part at most this many data bytes are left: a code begins
// less than FAST_CODE_MAX_BITS bits before the stream's end or the direct
// stop, which is FAST_DECODE_PAD + 1 + (FAST_CODE_MAX_BITS + 7) / 8 bytes short
// of the end.  The tail holds them and the kernel's reach beyond them.
constexpr std::size_t TAIL_DATA_BYTES = FAST_DECODE_PAD + 2 + 2 * (FAST_CODE_MAX_BITS + 7) / 8 + 8;
constexpr std::size_t TAIL_BYTES = TAIL_DATA_BYTES + fastDecodeReach(0) + 8;

// Clears every bit of bytes from bit on: past the end of the stream, a code is
// completed with 0 bits.
void clearFromBit(std::span<std::uint8_t> bytes, std::uint64_t bit) {
  std::size_t at = static_cast<std::size_t>(bit / 8);
  if (at >= bytes.size()) return;
  if (bit % 8 != 0) bytes[at++] &= static_cast<std::uint8_t>((1u << (bit % 8)) - 1);
  std::memset(bytes.data() + at, 0, bytes.size() - at);
}

template <class Sink>
void decodeInto(const FastDecoder& decoder, std::span<const std::uint8_t> packed, Sink* sink) {
  if (packed.size() < 2) {
    if (packed.size() == 1 && packed[0] == 8) return;
    throw Error("bit open fail: the packed data is shorter than 2 bytes");
  }
  const std::uint64_t endBit = validBits(packed);
  std::uint64_t bit = 0;
  if (endBit > FAST_CODE_MAX_BITS) {
    const std::uint64_t stop = std::min(endBit - FAST_CODE_MAX_BITS, directStop(packed.size()));
    decodeRange(decoder, packed.data(), &bit, stop, sink);
  }
  const std::size_t from = static_cast<std::size_t>(bit / 8);
  const std::size_t dataBytes = packed.size() - TRAILER_BYTES;
  const std::size_t left = dataBytes > from ? dataBytes - from : 0;
  if (left > TAIL_DATA_BYTES) throw std::logic_error("huff: decode tail longer than its buffer");
  std::array<std::uint8_t, TAIL_BYTES> tail;
  std::memcpy(tail.data(), packed.data() + from, left);
  std::memset(tail.data() + left, 0, tail.size() - left);
  const std::uint64_t tailEnd = endBit - 8 * std::uint64_t{from};
  clearFromBit(std::span(tail).first(left), tailEnd);
  std::uint64_t tailBit = bit - 8 * std::uint64_t{from};
  decodeRange(decoder, tail.data(), &tailBit, tailEnd, sink);
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> text, const Tree& tree) {
  std::vector<std::uint8_t> packed;
  packed.reserve(text.size() + 2);
  VectorSink sink(&packed);
  encodeInto(tree.codingTables().encoder, text, &sink);
  return packed;
}

std::vector<std::uint8_t> encode(std::string_view text, const Tree& tree) { return encode(bytesOf(text), tree); }

std::vector<std::uint8_t> decode(std::span<const std::uint8_t> packed, const Tree& tree) {
  std::vector<std::uint8_t> text;
  text.reserve(2 * packed.size());
  VectorSink sink(&text);
  decodeInto(tree.codingTables().decoder, packed, &sink);
  return text;
}

std::size_t encodeTo(std::span<const std::uint8_t> text, const Tree& tree, std::span<std::uint8_t> out) {
  SpanSink sink(out);
  encodeInto(tree.codingTables().encoder, text, &sink);
  return sink.used();
}

std::size_t decodeTo(std::span<const std::uint8_t> packed, const Tree& tree, std::span<std::uint8_t> out) {
  SpanSink sink(out);
  decodeInto(tree.codingTables().decoder, packed, &sink);
  return sink.used();
}

std::size_t encodedSizeBound(std::size_t textSize, const Tree& tree) {
  const std::size_t longest = tree.codingTables().longestCode;
  if (textSize > (std::numeric_limits<std::size_t>::max() - 8 - TRAILER_BYTES) / longest) {
    return std::numeric_limits<std::size_t>::max();
  }
  return (textSize * longest + 7) / 8 + TRAILER_BYTES;
}

std::size_t decodedSizeBound(std::size_t packedSize, const Tree& tree) {
  if (packedSize < 2) return 0;
  const std::size_t shortest = tree.codingTables().shortestCode;
  const std::size_t dataBytes = packedSize - TRAILER_BYTES;
  if (dataBytes > std::numeric_limits<std::size_t>::max() / 8) return std::numeric_limits<std::size_t>::max();
  return (8 * dataBytes + shortest - 1) / shortest;
}

}  // namespace huff
