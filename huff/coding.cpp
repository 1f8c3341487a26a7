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
// over-allocated.
//
// On the input side, decode runs the kernel on the caller's bytes for every
// code whose reach stays inside them, and copies the rest (all of a short
// message) into a padded buffer of its own.  Short messages are what this is
// built for: the tables were made with the Tree, so a message costs a copy of
// a few bytes and one kernel call, and the padding is chosen so that the
// kernel's slow bit-at-a-time end never runs (see decodePaddedTail).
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
constexpr const char* OUTPUT_FULL = "output full: the buffer has no room for the result";

class SpanSink {
 public:
  explicit SpanSink(std::span<std::uint8_t> out) : out_(out) {}

  std::span<std::uint8_t> room(std::size_t least) {
    direct_ = out_.size() - used_ >= least;
    return direct_ ? out_.subspan(used_) : std::span<std::uint8_t>(scratch_);
  }
  void taken(std::size_t bytes) {
    if (!direct_) {
      if (bytes > out_.size() - used_) throw Error(OUTPUT_FULL);
      std::memcpy(out_.data() + used_, scratch_.data(), bytes);
    }
    used_ += bytes;
  }
  void put(const std::uint8_t* bytes, std::size_t count) {
    if (count > out_.size() - used_) throw Error(OUTPUT_FULL);
    std::memcpy(out_.data() + used_, bytes, count);
    used_ += count;
  }
  std::size_t mark() const { return used_; }
  void rewind(std::size_t mark) { used_ = mark; }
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
  void taken(std::size_t bytes) { put(scratch_.data(), bytes); }
  void put(const std::uint8_t* bytes, std::size_t count) { out_->insert(out_->end(), bytes, bytes + count); }
  std::size_t mark() const { return out_->size(); }
  void rewind(std::size_t mark) { out_->resize(mark); }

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

// Packed data up to this size is decoded from a copy as a whole.  Above it,
// the bytes before the last few dozen are decoded where they are: after that
// part at most DIRECT_LEFT_BYTES are left, since a code begins less than
// FAST_CODE_MAX_BITS bits before the end of the stream or the direct stop,
// and the direct stop is FAST_DECODE_PAD + 1 + (FAST_CODE_MAX_BITS + 7) / 8
// bytes short of the end.
constexpr std::size_t WHOLE_COPY_BYTES = 256;
constexpr std::size_t DIRECT_LEFT_BYTES = FAST_DECODE_PAD + 2 + 2 * (FAST_CODE_MAX_BITS + 7) / 8 + 8;
constexpr std::size_t TAIL_DATA_BYTES = std::max(WHOLE_COPY_BYTES, DIRECT_LEFT_BYTES);
constexpr std::uint64_t TAIL_DATA_BITS = 8 * TAIL_DATA_BYTES;

// The tail is decoded with all 1 bits past its end, codes of the all-Right
// leaf that the decoder's table answers in one look-up; the decoder is given
// room for about as many bytes as the tail holds and padding enough that the
// room runs out first, so its bit-at-a-time walk up to a stop bit never runs.
// Bytes whose codes begin past the end are then dropped, counting back by
// code length.  This needs the length of a code from its byte (no byte at two
// leaves); a tail whose last code is cut short, which must be completed with
// 0 bits instead, is decoded again the exact way.
constexpr unsigned PADDED_CODE_MAX_BITS = FAST_DECODE_TABLE_BITS;
constexpr std::size_t PADDED_ROOM_MAX = TAIL_DATA_BITS + 1 + FAST_DECODE_MIN_ROOM;
constexpr std::uint64_t PADDED_STOP_SLACK = 192;  // the decoder reads ahead of its last code
constexpr std::size_t TAIL_BYTES =
    fastDecodeReach(TAIL_DATA_BITS + PADDED_ROOM_MAX * PADDED_CODE_MAX_BITS + PADDED_STOP_SLACK) + 8;

// Sets every bit of bytes from bit on.
void setFromBit(std::span<std::uint8_t> bytes, std::uint64_t bit) {
  std::size_t at = static_cast<std::size_t>(bit / 8);
  if (at >= bytes.size()) return;
  if (bit % 8 != 0) bytes[at++] |= static_cast<std::uint8_t>(0xFF << (bit % 8));
  std::memset(bytes.data() + at, 0xFF, bytes.size() - at);
}

// Clears every bit of bytes from bit on: past the end of the stream, a code is
// completed with 0 bits.
void clearFromBit(std::span<std::uint8_t> bytes, std::uint64_t bit) {
  std::size_t at = static_cast<std::size_t>(bit / 8);
  if (at >= bytes.size()) return;
  if (bit % 8 != 0) bytes[at++] &= static_cast<std::uint8_t>((1u << (bit % 8)) - 1);
  std::memset(bytes.data() + at, 0, bytes.size() - at);
}

// false when the last code is cut short; sink then holds a prefix of the tail's bytes.
template <class Sink>
bool decodePaddedTail(const detail::CodingTables& tables, std::uint8_t* tail, std::uint64_t* bit,
                      std::uint64_t endBit, Sink* sink) {
  const unsigned padLength = tables.allRightCode;
  // A guess at the bytes left, a little above what English gives; when it
  // falls short, the decoder is simply run again.
  const auto roomFor = [&](std::uint64_t bits) {
    return static_cast<std::size_t>(bits / (tables.shortestCode + 1)) + 1 + FAST_DECODE_MIN_ROOM;
  };
  const std::uint64_t stop = endBit + roomFor(endBit - *bit) * padLength + PADDED_STOP_SLACK;
  const std::size_t reach = fastDecodeReach(stop);
  setFromBit(std::span(tail, reach), endBit);
  std::array<std::uint8_t, PADDED_ROOM_MAX> out;
  while (*bit < endBit) {
    const FastDecodeResult decoded =
        fastDecode(&tables.decoder, tail, *bit, stop, std::span(out).first(roomFor(endBit - *bit)));
    std::size_t kept = decoded.produced;
    std::uint64_t codeEnd = decoded.endBit;
    while (kept > 0 && codeEnd > endBit) {
      const unsigned length = tables.encoder.codes[out[kept - 1]].length;
      if (codeEnd - length < endBit) break;
      codeEnd -= length;
      --kept;
    }
    if (codeEnd > endBit) return false;
    sink->put(out.data(), kept);
    *bit = codeEnd;
  }
  return true;
}

template <class Sink>
void decodeExactTail(const FastDecoder& decoder, std::uint8_t* tail, std::size_t left, std::uint64_t* bit,
                     std::uint64_t endBit, Sink* sink) {
  const std::size_t reach = fastDecodeReach(endBit);
  std::memset(tail + left, 0, reach > left ? reach - left : 0);
  clearFromBit(std::span(tail, left), endBit);
  decodeRange(decoder, tail, bit, endBit, sink);
}

template <class Sink>
void decodeInto(const detail::CodingTables& tables, std::span<const std::uint8_t> packed, Sink* sink) {
  if (packed.size() < 2) {
    if (packed.size() == 1 && packed[0] == 8) return;
    throw Error("bit open fail: the packed data is shorter than 2 bytes");
  }
  const std::uint64_t endBit = validBits(packed);
  std::uint64_t bit = 0;
  if (packed.size() > WHOLE_COPY_BYTES + TRAILER_BYTES && endBit > FAST_CODE_MAX_BITS) {
    const std::uint64_t stop = std::min(endBit - FAST_CODE_MAX_BITS, directStop(packed.size()));
    decodeRange(tables.decoder, packed.data(), &bit, stop, sink);
  }
  const std::size_t from = static_cast<std::size_t>(bit / 8);
  const std::size_t left = packed.size() - TRAILER_BYTES - from;
  if (left > TAIL_DATA_BYTES) throw std::logic_error("huff: decode tail longer than its buffer");
  std::array<std::uint8_t, TAIL_BYTES> tail;
  std::memcpy(tail.data(), packed.data() + from, left);
  const std::uint64_t tailEnd = endBit - 8 * std::uint64_t{from};
  std::uint64_t tailBit = bit - 8 * std::uint64_t{from};
  if (tables.allRightCode != 0 && tables.allRightCode <= PADDED_CODE_MAX_BITS) {
    const std::uint64_t started = tailBit;
    const std::size_t before = sink->mark();
    if (decodePaddedTail(tables, tail.data(), &tailBit, tailEnd, sink)) return;
    sink->rewind(before);
    tailBit = started;
    std::memcpy(tail.data(), packed.data() + from, left);
  }
  decodeExactTail(tables.decoder, tail.data(), left, &tailBit, tailEnd, sink);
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
  decodeInto(tree.codingTables(), packed, &sink);
  return text;
}

std::size_t encodeTo(std::span<const std::uint8_t> text, const Tree& tree, std::span<std::uint8_t> out) {
  SpanSink sink(out);
  encodeInto(tree.codingTables().encoder, text, &sink);
  return sink.used();
}

std::size_t decodeTo(std::span<const std::uint8_t> packed, const Tree& tree, std::span<std::uint8_t> out) {
  SpanSink sink(out);
  decodeInto(tree.codingTables(), packed, &sink);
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
