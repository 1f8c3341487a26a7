// A frame of an .hz file as it is stored: its kinds of tree, the counts in
// its header, the header written and its exact size, the exact size of its
// streams, and the checks a reader makes of a header before it believes it.
// Whatever writes, sizes or reads a frame takes it from here, so the size a
// plan predicts is the size written.
//
// A frame of version 4, the one written (docs/formats.md):
//
//   bytes  field
//       1  kind (HzFrameKind): 1 a context model of its own follows, 2 the
//          model of the frame before, 3 stored
//   1..10  length n of its text, LEB128
//    some  kind 1: the model (context/contextstore.h), whose bytes it says
//  ceil(6w/8)  kinds 1, 2: the bits of each of its HZ_CONTEXT_STREAMS
//          streams in w bits (hzContextCountBits(n, L), L the model's
//          longest code), highest bit first
//    rest  kinds 1, 2: the streams one after another bit after bit
//          (context/contextencode.h), to a whole byte with 0 bits;
//          kind 3: the text as it is
//
// Every field's size follows from n, the model and the sum of the streams'
// bits, so a frame's size is known from the counts of its pairs (context,
// byte) before it is coded.
//
// A frame of versions 2 and 3:
//
//   bytes  field
//       1  tree (HzFrameKind): 0 the built-in tree, 1 code lengths of its
//          own follow, 2 the tree of the frame before
//   1..10  length of its text, LEB128 (7 bits a byte, lowest first)
//   1..10  version 2: bytes of its stream, LEB128
//  3 of    version 3: the bits of each of its HZ_FRAME_STREAMS streams,
//   1..10  LEB128, stream 0 first
//     34+  its code lengths, for tree 1 (see lengths.h)
//          version 2: its stream, exactly as huff writes it with that tree
//          (the canonical tree of the lengths for tree 1);
//          version 3: its streams back to back, stream k the codes of the
//          bytes from n*k/3 up to n*(k+1)/3 of its n bytes of text, each
//          from a byte of its own, its last byte filled up with 0 bits
//          (codec/interleave.h)
//
// A version-3 stream of a part of m bytes holds m to 255*m bits, and the
// streams' bytes are each one's bits rounded up to whole bytes.  Versions 2
// and 3 are read.
//
// A new kind of frame plugs in here: its kind byte, its header's fields and
// their checks (hzCheckFrameSizes), its exact size (hzFrameBytes), and its
// writer (hzPutFrameHeader); hz/input.h reads it through these, hz/plan.h
// prices it and hz/pack.h writes it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/fastdecode.h"
#include "codec/interleave.h"
#include "common/failure.h"
#include "context/contextdecode.h"
#include "context/contextmodel.h"
#include "huffman/build.h"
#include "huffman/codelengths.h"

namespace huff {

// The streams of a version-3 frame: those that the kernels decode fastest.
inline constexpr unsigned HZ_FRAME_STREAMS = FRAME_STREAMS;
using HzStreamBits = InterleavedBits<HZ_FRAME_STREAMS>;

// The longest frame text a reader takes, so that a damaged frame header
// cannot make it hold more than this (and its stream) in memory.
inline constexpr std::uint64_t HZ_FRAME_LIMIT = std::uint64_t{1} << 24;
// The longest frame text written.
inline constexpr std::uint64_t HZ_FRAME_BYTES = std::uint64_t{1} << 20;

enum class HzFrameKind : std::uint8_t {
  Builtin = 0,   // versions 2 and 3: the built-in tree
  Own = 1,       // code lengths (versions 2 and 3) or a context model (version 4) of its own follow
  Previous = 2,  // the tree or model of the frame before
  Stored = 3,    // version 4: its text as it is
};

// Readable bytes after a frame's streams (or a version-1 stream), 0 past
// its end, as far as any of their decoders may look.
inline constexpr std::size_t HZ_STREAM_PAD = 64;
static_assert(HZ_STREAM_PAD >= fastDecodeReach(0), "the pad covers a code that begins at the last bit");
static_assert(HZ_STREAM_PAD >= INTERLEAVED_DECODE_PAD, "the pad covers the interleaved decoder's reach");
static_assert(HZ_STREAM_PAD >= CONTEXT_DECODE_PAD, "the pad covers the context decoder's reach");

// The streams of a version-4 frame.
inline constexpr unsigned HZ_CONTEXT_STREAMS = CONTEXT_STREAMS;
// The most bytes of a stored model a reader takes (the largest there is, of
// 64 trees of 256 codes, takes under 15 KB).
inline constexpr std::uint64_t HZ_MODEL_LIMIT = std::uint64_t{1} << 15;

// The code lengths of the built-in tree, which a Builtin frame codes with.
const CodeLengths& hzBuiltinLengths();

// LEB128: the bytes of a value, and the value put.
std::size_t hzVarintBytes(std::uint64_t value);
void hzPutVarint(std::uint64_t value, std::vector<std::uint8_t>* bytes);
// Reads a value a byte at a time from nextByte (a callable that reads one
// byte and returns a Failure): at most ten bytes, the tenth holding bit 63
// alone; a higher bit there is a value that 64 bits cannot hold, refused as
// the frame's FrameLength.
template <class NextByte>
Failure hzGetVarint(const NextByte& nextByte, std::uint64_t frameNumber, std::uint64_t* value) {
  *value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    std::uint8_t byte = 0;
    HUFF_FORWARD_IF_FAILED(nextByte(&byte));
    const std::uint64_t bits = byte & 0x7F;
    if (shift == 63 && bits > 1) break;
    *value |= bits << shift;
    if ((byte & 0x80) == 0) return {};
  }
  return Failure{.code = Failed::Frame, .refusal = Refusal::FrameLength, .frame = frameNumber};
}

// The bytes of a version-3 frame's streams.
std::uint64_t hzFrameStreamBytes(const HzStreamBits& bits);
// The header of a version-3 frame, in place of what bytes held (for the
// tests that hold the reader to the files huffz wrote before version 4).
void hzPutFrameHeader(HzFrameKind kind, std::uint64_t length, const HzStreamBits& bits,
                      std::span<const std::uint8_t> storedLengths, std::vector<std::uint8_t>* bytes);

// Version 4: the width in bits of each stream's count in a frame of n
// bytes whose model's longest code is longest, the bytes of the counts, and
// the exact bytes of a frame whose model is stored in modelBytes bytes (kind
// Own; 0 for the others) and whose streams take codeBits in all (a Stored
// frame takes n bytes of text, and neither longest nor codeBits matters).
unsigned hzContextCountBits(std::uint64_t n, unsigned longest);
std::size_t hzContextCountsBytes(std::uint64_t n, unsigned longest);
std::uint64_t hzContextFrameBytes(HzFrameKind kind, std::uint64_t n, std::size_t modelBytes, unsigned longest,
                                  std::uint64_t codeBits);
// The header of a version-4 frame, all that comes before its streams or
// its text, in place of what bytes held: model is the stored model of an
// Own frame (else empty), longest its model's longest code and bits its
// streams' (nothing for Stored).
void hzPutContextFrameHeader(HzFrameKind kind, std::uint64_t n, std::span<const std::uint8_t> model, unsigned longest,
                             const ContextBits& bits, std::vector<std::uint8_t>* bytes);
// The streams' counts of a frame of n bytes from their stored field (of
// hzContextCountsBytes(n, longest) bytes): Frame with FrameStreamSize unless
// each part of p bytes takes p to longest * p bits, or unless the field's
// last bits are 0.
Failure hzGetContextCounts(std::span<const std::uint8_t> field, std::uint64_t n, unsigned longest,
                           std::uint64_t frameNumber, ContextBits* bits);

// One frame as the file describes it, whatever the version: a version-1
// member is one frame, its stream, coded with the header's tree (Builtin,
// or Own for a tree the header carries or names).
struct HzFrameRecord {
  std::uint64_t number = 0;  // from 1
  HzFrameKind kind = HzFrameKind::Builtin;
  std::uint64_t headerBytes = 0;  // of its own header, code lengths included (0 in version 1)
  std::uint64_t textBytes = 0;
  std::uint64_t streamBytes = 0;  // of its packed stream, trailer included (of all its streams in version 3)
  CodeLengths lengths{};          // of the tree it is coded with; 0 for a byte without a code
  HzStreamBits streamBits{};      // version 3: the bits of each stream (else 0)
  bool interleaved = false;       // version 3
  bool context = false;           // version 4
  // Version 4, Own and Previous: the model it codes with (for Own, read
  // from its header), and its streams' bits.
  std::shared_ptr<const ContextModel> model;
  ContextBits contextBits{};
};

// The checks of a frame header's counts, before anything it announces is
// read: its length (record->textBytes, 1 to HZ_FRAME_LIMIT, and no more than
// the remaining text of its member), and its stream's size against that
// length (version 3: record->streamBits; version 2: v2StreamBytes, which
// holds a trailer).  Sets record->streamBytes.  Frame with FrameLength or
// FrameStreamSize, or LengthMismatch for a frame longer than what is left.
Failure hzCheckFrameSizes(std::uint8_t version, std::uint64_t remaining, std::uint64_t v2StreamBytes,
                          HzFrameRecord* record);

}  // namespace huff
