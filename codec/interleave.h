// A text coded as several bit streams that one thread decodes side by side.
//
// One stream is decoded one look-up after another: each table look-up waits
// for the shift that the look-up before it gave, so the processor idles for
// most of every step.  Cut the text into parts, code each part as a stream
// of its own, and the decoder can step all the streams in turn: the look-ups
// of different streams do not wait for each other, and their loads and
// shifts overlap.  The codes and tables are those of fastencode.h and
// fastdecode.h; only where each part's codes lie changes.
//
// Layout.  A text of n bytes is cut into Streams contiguous parts, part k
// holding the bytes from n*k/Streams up to n*(k+1)/Streams, so the parts
// differ in length by one byte at most and a part of a short text may be
// empty.  Stream k holds the codes of part k, stream bit j at bit (j mod 8)
// of byte (j div 8) as in a packed file, and its last byte is filled up with
// 0 bits.  The streams lie back to back, stream 0 first, each beginning at a
// byte of its own, and are told apart by their sizes in bits, so no stream
// needs a trailer byte and a stream of an empty part has no bytes.
//
// A frame of .hz version 3 (hz/frame.h) carries its text so: in place of the
// byte count of one stream it holds the bit counts of its Streams streams
// (LEB128, as the frame's other counts), and its stream bytes are the sum of
// each stream's bits rounded up to whole bytes.  A reader finds stream k after the bytes of
// the streams before it, and can refuse a count before reading any stream:
// a part of m bytes takes at least m and at most 255*m bits.  A frame is
// sound only when every stream gives exactly its part's bytes and ends
// exactly at its count, with only 0 bits after it in its last byte; so a
// text has exactly one sound coding.
//
// The encoder and the decoder take the streams' bit counts as an array: the
// frame's own layout is the business of the format that holds it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/fastdecode.h"
#include "codec/fastencode.h"

namespace huff {

// The stream count of frames: of 2, 3 and 4 streams (the counts the kernels
// are built for), 3 decoded fastest in bench/frames.cpp, on English and
// English-like text and frames of 16 KiB to 16 MiB, about twice as fast as
// one stream; 4 was no faster, and takes one more count and one more partly
// filled byte a frame.
constexpr unsigned FRAME_STREAMS = 3;

// The streams' sizes in bits.
template <unsigned Streams>
using InterleavedBits = std::array<std::uint64_t, Streams>;

// The bytes of streams of these sizes.
template <unsigned Streams>
constexpr std::size_t interleavedBytes(const InterleavedBits<Streams>& bits) {
  std::size_t bytes = 0;
  for (const std::uint64_t size : bits) bytes += static_cast<std::size_t>(size / 8 + (size % 8 != 0));
  return bytes;
}

// Where each of streams of these sizes begins in data of dataBytes, in bits,
// and the bytes of them all: false when the data holds fewer.
template <unsigned Streams>
constexpr bool interleavedStarts(const InterleavedBits<Streams>& bits, std::size_t dataBytes,
                                 InterleavedBits<Streams>* startBit, std::size_t* total) {
  std::size_t taken = 0;
  for (unsigned k = 0; k < Streams; ++k) {
    (*startBit)[k] = 8 * static_cast<std::uint64_t>(taken);
    const std::uint64_t bytes = bits[k] / 8 + (bits[k] % 8 != 0);
    if (bytes > dataBytes - taken) return false;
    taken += static_cast<std::size_t>(bytes);
  }
  *total = taken;
  return true;
}

// Where part k of a text of textBytes bytes begins (k = Streams: its end).
template <unsigned Streams>
constexpr std::size_t interleavedPartStart(std::size_t textBytes, unsigned part) {
  // n*k/S taken as (n/S)*k + (n%S)*k/S, which no text length overflows.
  return textBytes / Streams * part + textBytes % Streams * part / Streams;
}

// Output room that interleavedEncode needs for a text of textBytes bytes,
// whatever its codes: 255 bits a byte, the last byte of each stream, and the
// encoder's working margin.
template <unsigned Streams>
constexpr std::size_t interleavedEncodeBound(std::size_t textBytes) {
  return textBytes / 8 * FAST_CODE_MAX_BITS + (textBytes % 8 * FAST_CODE_MAX_BITS + 7) / 8 + Streams +
         FAST_ENCODE_MIN_ROOM;
}

struct InterleavedEncodeResult {
  std::size_t produced = 0;  // bytes of all the streams together
  int missing = -1;          // the first byte of the text without a leaf, else -1
  bool complete = false;     // false: a byte without a leaf, or out ran short, and nothing is of use
};

// Codes text as Streams streams back to back into out, and their sizes into
// bits.  interleavedEncodeBound bytes of room are always enough.  With
// less (the size a plan foresaw), coding fails once fewer than
// FAST_ENCODE_MIN_ROOM bytes are left, so out needs that much room beyond
// the streams.
template <unsigned Streams>
InterleavedEncodeResult interleavedEncode(const FastEncoder* encoder, std::span<const std::uint8_t> text,
                                          std::span<std::uint8_t> out, InterleavedBits<Streams>* bits);

// The same coding of a text of textBytes bytes handed in a piece at a time,
// in order and of any sizes, so that a caller that reads the text can code
// each piece while it is still in cache.  The parts are cut where the whole
// text's length says, so the streams are interleavedEncode's, byte for byte.
template <unsigned Streams>
class InterleavedEncoder {
 public:
  InterleavedEncoder(const FastEncoder* encoder, std::size_t textBytes, std::span<std::uint8_t> out);
  // false once a byte has no leaf, out ran short, or more than textBytes
  // came: nothing is of use then, and finish says why.
  bool add(std::span<const std::uint8_t> text);
  // After the last piece: the streams' sizes into bits; not complete unless
  // every one of textBytes came and was coded.
  InterleavedEncodeResult finish(InterleavedBits<Streams>* bits);

 private:
  void endPart();

  const FastEncoder* encoder_;
  std::size_t textBytes_;
  std::span<std::uint8_t> out_;
  FastBitWriter writer_{};
  InterleavedBits<Streams> bits_{};
  unsigned part_ = 0;
  std::size_t taken_ = 0;    // of the text, over all the parts
  std::size_t partEnd_ = 0;  // where the current part ends in the text
  std::size_t streamStart_ = 0;
  std::size_t produced_ = 0;
  int missing_ = -1;
  bool failed_ = false;
};

// Readable bytes that the decoder may look at past the last stream's end;
// their values do not change what it decodes from sound streams.
constexpr std::size_t INTERLEAVED_DECODE_PAD = 64;

// Decodes the streams at the start of data, of the given sizes, into text,
// whose size is the length of the coded text.  data holds the streams and
// then at least INTERLEAVED_DECODE_PAD bytes more.  True when the streams are
// sound (see the layout above); any bytes and sizes are safe, and on false
// text holds no meaning.
template <unsigned Streams>
bool interleavedDecode(const FastDecoder* decoder, std::span<const std::uint8_t> data,
                       const InterleavedBits<Streams>& bits, std::span<std::uint8_t> text);

}  // namespace huff
