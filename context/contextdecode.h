// Decoding the streams of contextencode.h with tables that give one or two
// bytes a look-up and the table of the next byte's tree.
//
// A model of K trees has one table of 2^B entries for each tree, back to
// back, B at least the longest code: the next B bits of a stream, as a
// number, index the table of the tree in use and give the byte whose code
// begins there, and the byte after it too when its code, in the tree the
// first byte chooses, fits in the rest of the B bits.  The entry also says
// which tree the last byte it gives chooses, so the next look-up's table is
// found from the entry itself, with no look-up in the map between two
// bytes.
//
// Entry: the bytes it gives from bit 0 up, first byte lowest, so that the
// entry itself is stored; bits 16..21 the bits it takes, 22..23 the bytes
// it gives (1 or 2), bits 24..31 the tree of the next byte.  A model of one
// tree has no next tree to name, and its entries give up to three bytes
// (bits 0..23), the bits taken in 24..29 and the count in 30..31.  In
// canonical codes every code fills one run of entries, and within the run
// of a first byte the next bytes' codes that fit come first, each one run
// again: a table is made by filling runs, 2^B entries a tree.
//
// A frame's streams are decoded side by side, CONTEXT_STREAMS lanes whose
// look-ups do not wait for one another, each from the bit where the streams
// before it end; the last bytes of each part one code at a time.  Each
// stream must end exactly at its size, and the last with only 0 bits after
// it in its byte, so a text has exactly one sound coding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "context/contextmodel.h"

namespace huff {

struct ContextDecoder {
  unsigned tableBits = 0;
  unsigned trees = 0;
  std::vector<std::uint32_t> table;     // trees << tableBits entries
  std::vector<ContextLengths> lengths;  // of each tree, for the last codes of a part
  std::array<std::uint8_t, 256> map{};
};

// The table bits a decoder of the model takes for a text of textBytes: its
// longest code, and more where the trees are few enough that their tables
// stay small (11 bits for up to 4 trees, 10 for up to 16), but no more than
// an entry for some 8 bytes of text, so that a short text's table costs
// what decoding it does.
unsigned contextTableBits(const ContextModel& model, std::size_t textBytes = SIZE_MAX);
// The table bits a short text needs at least, whatever its model: the
// longest code a fit for it should take (contextFitOptions::codeBits).
unsigned contextShortTableBits(std::size_t textBytes);

// For a model that has passed contextModelCheck, and texts of about
// textBytes.  A decoder set up again keeps the room of its tables.
void contextDecoderInit(ContextDecoder* decoder, const ContextModel& model, std::size_t textBytes = SIZE_MAX);

// Readable bytes past the last stream that the decoder may look at; their
// values do not change what it decodes from sound streams.
inline constexpr std::size_t CONTEXT_DECODE_PAD = 64;

// Decodes the streams at the start of data, of the given sizes in bits, into
// text, whose size is the length of the coded text.  data holds the streams
// and then at least CONTEXT_DECODE_PAD bytes more.  True when the streams
// are sound; any bytes and sizes are safe, and on false text holds no
// meaning.
bool contextDecode(const ContextDecoder* decoder, std::span<const std::uint8_t> data, const ContextBits& bits,
                   std::span<std::uint8_t> text);

// The first out.size() bytes of part `part` of a text of textBytes, decoded
// from its stream alone (each stream begins at context CONTEXT_FIRST), so
// that a reader of a few bytes decodes no more than the stream that holds
// them, up to them.  data and bits as for contextDecode.  False where the
// codes go past the stream's end (out then holds no meaning); a stream that
// goes on past them is not looked at.
bool contextDecodePart(const ContextDecoder* decoder, std::span<const std::uint8_t> data, const ContextBits& bits,
                       std::size_t textBytes, unsigned part, std::span<std::uint8_t> out);

}  // namespace huff
