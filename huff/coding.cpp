// encode and decode of whole buffers (see huff.h), and the kernel calls that
// they share with the streams (see coding.h): the only place where the
// library runs the coding kernels.
//
// On the input side, decode runs the kernel on the caller's bytes for every
// code whose reach stays inside them, and copies the rest (all of a short
// message) into a padded buffer of its own.  Short messages are what this is
// built for: the tables were made with the Tree, so a message costs a copy of
// a few bytes and one kernel call, and the padding is chosen so that the
// kernel's slow bit-at-a-time end never runs (see decodePaddedTail).
#include "huff/coding.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <string>

#include "codec/engine.h"
#include "huff/errors.h"
#include "huff/huff.h"
#include "huff/tables.h"
#include "messages/facewords.h"
#include "messages/failurewords.h"

namespace huff::detail {

void throwOutputFull() {
  throw Error(ErrorCode::OutputFull, outputFullWords());
}

template <class Sink>
void encodeBody(const FastEncoder& encoder, FastBitWriter* bits, std::span<const std::uint8_t> text, Sink* sink) {
  while (!text.empty()) {
    const FastEncodeResult coded = fastEncode(&encoder, bits, text, sink->room(FAST_ENCODE_MIN_ROOM));
    sink->taken(coded.produced);
    text = text.subspan(coded.consumed);
    if (coded.missing >= 0) {
      const Failure noCode{Failed::NoCode, 0, coded.missing};
      throwFailure(noCode, runFailureWords(noCode, {}).line());
    }
  }
}

template <class Sink>
void encodeEnd(FastBitWriter* bits, Sink* sink) {
  sink->taken(fastEncodeFinish(bits, sink->room(2).data()));
}

namespace {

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
  packedSetFromBit(std::span(tail, reach), endBit);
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
  packedClearFromBit(std::span(tail, left), endBit);
  decodeRange(decoder, tail, bit, endBit, sink);
}

}  // namespace

template <class Sink>
void decodeBits(const CodingTables& tables, std::span<const std::uint8_t> packed, std::uint64_t bit,
                std::uint64_t endBit, Sink* sink) {
  if (packed.size() > WHOLE_COPY_BYTES + PACKED_TRAILER_BYTES && endBit > FAST_CODE_MAX_BITS) {
    const std::uint64_t stop = std::min(endBit - FAST_CODE_MAX_BITS, directStop(packed.size()));
    decodeRange(tables.decoder, packed.data(), &bit, stop, sink);
  }
  // What is left fits the tail: either the data is that short, or the direct
  // decoding above stopped less than DIRECT_LEFT_BYTES from its end.
  const std::size_t from = static_cast<std::size_t>(bit / 8);
  const std::size_t left = packed.size() - PACKED_TRAILER_BYTES - from;
  assert(left <= TAIL_DATA_BYTES);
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

// The codes whose reach stays inside data are decoded where they are; the
// last ones from a copy with zero padding, which no code that must be decoded
// reaches into.
template <class Sink>
void decodeWithin(const CodingTables& tables, std::span<const std::uint8_t> data, std::uint64_t* bit,
                  std::uint64_t stop, Sink* sink) {
  if (*bit >= stop) return;
  decodeRange(tables.decoder, data.data(), bit, std::min(stop, directStop(data.size())), sink);
  if (*bit >= stop) return;
  const std::size_t from = static_cast<std::size_t>(*bit / 8);
  const std::size_t left = data.size() - from;
  assert(left <= TAIL_DATA_BYTES);
  std::array<std::uint8_t, TAIL_DATA_BYTES + FAST_DECODE_PAD + (FAST_CODE_MAX_BITS + 7) / 8 + 8> padded;
  const std::uint64_t tailStop = stop - 8 * std::uint64_t{from};
  const std::size_t reach = fastDecodeReach(tailStop);
  assert(reach <= padded.size());
  std::memcpy(padded.data(), data.data() + from, left);
  if (reach > left) std::memset(padded.data() + left, 0, reach - left);
  std::uint64_t tailBit = *bit - 8 * std::uint64_t{from};
  decodeRange(tables.decoder, padded.data(), &tailBit, tailStop, sink);
  *bit = tailBit + 8 * std::uint64_t{from};
}

template void encodeBody(const FastEncoder&, FastBitWriter*, std::span<const std::uint8_t>, SpanSink*);
template void encodeBody(const FastEncoder&, FastBitWriter*, std::span<const std::uint8_t>,
                         VectorSink<std::vector<std::uint8_t>>*);
template void encodeEnd(FastBitWriter*, SpanSink*);
template void encodeEnd(FastBitWriter*, VectorSink<std::vector<std::uint8_t>>*);
template void decodeBits(const CodingTables&, std::span<const std::uint8_t>, std::uint64_t, std::uint64_t,
                         SpanSink*);
template void decodeBits(const CodingTables&, std::span<const std::uint8_t>, std::uint64_t, std::uint64_t,
                         VectorSink<std::vector<std::uint8_t>>*);
template void decodeBits(const CodingTables&, std::span<const std::uint8_t>, std::uint64_t, std::uint64_t,
                         VectorSink<std::string>*);
template void decodeWithin(const CodingTables&, std::span<const std::uint8_t>, std::uint64_t*, std::uint64_t,
                           VectorSink<std::vector<std::uint8_t>>*);

}  // namespace huff::detail

namespace huff {

using detail::guarded;
using detail::SpanSink;
using detail::TreeAccess;
using detail::VectorSink;

namespace {

template <class Sink>
void encodeInto(const Tree& tree, std::span<const std::uint8_t> text, Sink* sink) {
  FastBitWriter bits;
  detail::encodeBody(TreeAccess::tables(tree).encoder, &bits, text, sink);
  detail::encodeEnd(&bits, sink);
}

template <class Sink>
void decodeInto(const Tree& tree, std::span<const std::uint8_t> packed, Sink* sink) {
  if (packed.size() < 2) {
    if (packed.size() == 1 && packed[0] == EMPTY_STREAM_BYTE) return;
    throw Error(ErrorCode::ShortInput, packedTooShortWords());
  }
  detail::decodeBits(TreeAccess::tables(tree), packed, 0, packedValidBits(packed.size(), packed.back(), true), sink);
}

template <class Bytes>
Bytes decodeWhole(std::span<const std::uint8_t> packed, const Tree& tree) {
  return guarded([&] {
    Bytes text;
    text.reserve(2 * packed.size());
    VectorSink<Bytes> sink(&text);
    decodeInto(tree, packed, &sink);
    return text;
  });
}

}  // namespace

std::vector<std::uint8_t> encode(std::span<const std::uint8_t> text, const Tree& tree) {
  return guarded([&] {
    std::vector<std::uint8_t> packed;
    packed.reserve(text.size() + 2);
    VectorSink<std::vector<std::uint8_t>> sink(&packed);
    encodeInto(tree, text, &sink);
    return packed;
  });
}

std::vector<std::uint8_t> encode(std::string_view text, const Tree& tree) {
  return encode(detail::bytesOf(text), tree);
}

std::vector<std::uint8_t> decode(std::span<const std::uint8_t> packed, const Tree& tree) {
  return decodeWhole<std::vector<std::uint8_t>>(packed, tree);
}

std::vector<std::uint8_t> decode(std::string_view packed, const Tree& tree) {
  return decode(detail::bytesOf(packed), tree);
}

std::string decodeString(std::span<const std::uint8_t> packed, const Tree& tree) {
  return decodeWhole<std::string>(packed, tree);
}

std::string decodeString(std::string_view packed, const Tree& tree) {
  return decodeString(detail::bytesOf(packed), tree);
}

// Nothing here allocates but the words of a failure.
std::size_t encodeTo(std::span<const std::uint8_t> text, const Tree& tree, std::span<std::uint8_t> out) {
  return guarded([&] {
    SpanSink sink(out);
    encodeInto(tree, text, &sink);
    return sink.used();
  });
}

std::size_t encodeTo(std::string_view text, const Tree& tree, std::span<std::uint8_t> out) {
  return encodeTo(detail::bytesOf(text), tree, out);
}

std::size_t decodeTo(std::span<const std::uint8_t> packed, const Tree& tree, std::span<std::uint8_t> out) {
  return guarded([&] {
    SpanSink sink(out);
    decodeInto(tree, packed, &sink);
    return sink.used();
  });
}

std::size_t decodeTo(std::string_view packed, const Tree& tree, std::span<std::uint8_t> out) {
  return decodeTo(detail::bytesOf(packed), tree, out);
}

std::size_t encodedSizeBound(std::size_t textSize, const Tree& tree) noexcept {
  const std::size_t longest = TreeAccess::tables(tree).longestCode;
  if (textSize > (std::numeric_limits<std::size_t>::max() - 8 - PACKED_TRAILER_BYTES) / longest) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(packedStreamBytes(std::uint64_t{textSize} * longest));
}

std::size_t decodedSizeBound(std::size_t packedSize, const Tree& tree) noexcept {
  if (packedSize < 2) return 0;
  const std::size_t shortest = TreeAccess::tables(tree).shortestCode;
  const std::size_t dataBytes = packedSize - PACKED_TRAILER_BYTES;
  if (dataBytes > std::numeric_limits<std::size_t>::max() / 8) return std::numeric_limits<std::size_t>::max();
  return (8 * dataBytes + shortest - 1) / shortest;
}

}  // namespace huff
