// Context coding (see contextencode.h).
#include "context/contextencode.h"

#include <algorithm>

#include "context/kernelcpu.h"
#include "common/endian.h"

namespace huff {

namespace {

constexpr unsigned LENGTH_MASK = 0xFF;
constexpr unsigned CODE_SHIFT = 8;
// The word of a byte without a code: no bits, and a bit that no code has.
// What it puts in the accumulator is of no use, as is all the coding then.
constexpr std::uint32_t NO_CODE = std::uint32_t{1} << 31;
static_assert(CONTEXT_CODE_BITS_MAX + CODE_SHIFT < 31, "no code reaches NO_CODE's bit");
// Codes between two stores: four of at most 12 bits over at most 7 held.
constexpr unsigned CODES_A_STORE = 4;
static_assert(7 + CODES_A_STORE * CONTEXT_CODE_BITS_MAX <= 64, "the accumulator holds the codes of a store");

void storeBigEndian64(std::uint8_t* at, std::uint64_t value) { storeLittleEndian<std::uint64_t>(at, __builtin_bswap64(value)); }

// One stream: the codes of part, from its first byte's context on.  The
// codes of four bytes are at most 48 bits, which the 64-bit shifts below
// take whole.  A model of one tree has no context to look up; a model of
// several finds each tree's codes from the context's row pointer, one load.
// A length takes the low bits of its word and the code the rest, so the
// lengths of several codes are the low bits of their words' sum.
// With Beside, the contexts are the bytes of the text beside, from the
// byte at `beside` on, and the codes chain through nothing but the
// accumulator either.
template <bool Linked, bool Beside = false>
struct StreamCoder {
  const std::uint32_t* codes;        // of the one tree
  const std::uint32_t* const* rows;  // context -> its tree's codes
  std::uint64_t held = 0;  // the low count bits are the stream's next bits
  unsigned count = 0;
  std::uint32_t absent = 0;  // the OR of every code word: NO_CODE's bit is set once a byte had none
  std::uint8_t context = CONTEXT_FIRST;
  const std::uint8_t* beside = nullptr;  // Beside: the context of the next byte

  std::uint32_t codeOf(std::uint8_t before, std::uint8_t byte) const {
    return Linked ? rows[before][byte] : codes[byte];
  }
  void add(std::uint8_t byte) {
    if constexpr (Beside) context = *beside++;
    const std::uint32_t code = codeOf(context, byte);
    absent |= code;
    held = held << (code & 63) | code >> CODE_SHIFT;
    count += code & LENGTH_MASK;
    context = byte;
  }
  // Four bytes: their codes joined in pairs and then in one, so that the
  // accumulator takes one shift for the four (its chain is the loop's).
  void addFour(const std::uint8_t* bytes) {
    const std::uint32_t c0 = codeOf(Beside ? beside[0] : context, bytes[0]);
    const std::uint32_t c1 = codeOf(Beside ? beside[1] : bytes[0], bytes[1]);
    const std::uint32_t c2 = codeOf(Beside ? beside[2] : bytes[1], bytes[2]);
    const std::uint32_t c3 = codeOf(Beside ? beside[3] : bytes[2], bytes[3]);
    if constexpr (Beside) beside += 4;
    absent |= (c0 | c1) | (c2 | c3);
    const std::uint64_t first = std::uint64_t{c0 >> CODE_SHIFT} << (c1 & 63) | c1 >> CODE_SHIFT;
    const std::uint64_t second = std::uint64_t{c2 >> CODE_SHIFT} << (c3 & 63) | c3 >> CODE_SHIFT;
    const unsigned secondLength = (c2 + c3) & LENGTH_MASK;
    const unsigned length = ((c0 + c1) + (c2 + c3)) & LENGTH_MASK;
    held = held << length | (first << secondLength | second);
    count += length;
    context = bytes[3];
  }
  // Whole bytes out.  (Two shifts, so that a count of 0, after bytes
  // without a code, shifts by no more than 63.)
  std::uint8_t* store(std::uint8_t* out) {
    storeBigEndian64(out, held << (63 - count) << 1);
    out += count >> 3;
    count &= 7;
    return out;
  }
};

}  // namespace

void contextEncoderInit(ContextEncoder* encoder, const ContextModel& model) {
  encoder->beside = model.source == ContextSource::Beside;
  encoder->codes.assign(model.trees.size() * 256, NO_CODE);
  for (std::size_t tree = 0; tree < model.trees.size(); ++tree) {
    const ContextCanonical canonical = contextCanonical(model.trees[tree]);
    std::uint32_t next = 0;
    unsigned length = canonical.count > 0 ? canonical.length[0] : 0;
    for (unsigned k = 0; k < canonical.count; ++k) {
      next <<= canonical.length[k] - length;
      length = canonical.length[k];
      encoder->codes[tree * 256 + canonical.byte[k]] = next++ << CODE_SHIFT | length;
    }
  }
  for (int context = 0; context < 256; ++context) {
    const unsigned tree = model.map[context] < model.trees.size() ? model.map[context] : 0;
    encoder->treeAt[context] = static_cast<std::uint16_t>(tree * 256);
  }
}

namespace {

// The bytes of a part four at a time, a store after each four, while out
// has room: where the next store goes, or null once it has none.
template <bool Linked, bool Beside>
[[gnu::always_inline]] inline std::uint8_t* codeFours(StreamCoder<Linked, Beside>* coder, const std::uint8_t* from,
                                                     const std::uint8_t* fromEnd, std::uint8_t* to,
                                                     const std::uint8_t* end) {
  // A copy of the coder, which the stores through to cannot change.
  StreamCoder<Linked, Beside> local = *coder;
  for (; fromEnd - from >= CODES_A_STORE; from += CODES_A_STORE) {
    if (end - to < static_cast<std::ptrdiff_t>(CONTEXT_ENCODE_MARGIN)) return nullptr;
    local.addFour(from);
    to = local.store(to);
  }
  *coder = local;
  return to;
}

// In two builds (kernelcpu.h).
template <bool Linked, bool Beside>
[[HUFF_CONTEXT_SCALAR]] std::uint8_t* codeFoursAny(StreamCoder<Linked, Beside>* coder, const std::uint8_t* from,
                                                   const std::uint8_t* fromEnd, std::uint8_t* to,
                                                   const std::uint8_t* end) {
  return codeFours(coder, from, fromEnd, to, end);
}
#if HUFF_CONTEXT_HAS_FAST_BUILD
template <bool Linked, bool Beside>
[[HUFF_CONTEXT_FAST]] std::uint8_t* codeFoursFast(StreamCoder<Linked, Beside>* coder, const std::uint8_t* from,
                                                  const std::uint8_t* fromEnd, std::uint8_t* to,
                                                  const std::uint8_t* end) {
  return codeFours(coder, from, fromEnd, to, end);
}
#endif

template <bool Linked, bool Beside>
ContextEncodeResult encodeStreams(const ContextEncoder* encoder, std::span<const std::uint8_t> text,
                                  std::span<const std::uint8_t> beside, std::span<std::uint8_t> out,
                                  ContextBits* bits) {
  auto* codeFoursOf = codeFoursAny<Linked, Beside>;
#if HUFF_CONTEXT_HAS_FAST_BUILD
  if (contextFastBuild()) codeFoursOf = codeFoursFast<Linked, Beside>;
#endif
  std::uint8_t* to = out.data();
  std::uint8_t* const end = out.data() + out.size();
  std::array<const std::uint32_t*, 256> rows;
  for (int context = 0; context < 256; ++context) rows[context] = encoder->codes.data() + encoder->treeAt[context];
  // One coder for all the streams: each begins at the bit after the last
  // one's, and only its context starts again.
  StreamCoder<Linked, Beside> coder{encoder->codes.data(), rows.data()};
  std::uint64_t streamStart = 0;
  for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
    const std::uint8_t* from = text.data() + contextPartStart(text.size(), part);
    const std::uint8_t* const partEnd = text.data() + contextPartStart(text.size(), part + 1);
    coder.context = CONTEXT_FIRST;
    if constexpr (Beside) coder.beside = beside.data() + contextPartStart(text.size(), part);
    const std::size_t fours = static_cast<std::size_t>(partEnd - from) / CODES_A_STORE * CODES_A_STORE;
    to = codeFoursOf(&coder, from, from + fours, to, end);
    if (to == nullptr) return {};
    for (from += fours; from != partEnd; ++from) coder.add(*from);
    // The last codes out, the bits short of a byte left at the top of the
    // byte at to (which the store filled up with 0 bits) for the next stream.
    if (end - to < static_cast<std::ptrdiff_t>(CONTEXT_ENCODE_MARGIN)) return {};
    to = coder.store(to);
    const std::uint64_t streamEnd = 8 * static_cast<std::uint64_t>(to - out.data()) + coder.count;
    (*bits)[part] = streamEnd - streamStart;
    streamStart = streamEnd;
  }
  if (coder.count > 0) ++to;
  if ((coder.absent & NO_CODE) != 0) return {};
  return ContextEncodeResult{static_cast<std::size_t>(to - out.data()), true};
}

}  // namespace

ContextEncodeResult contextEncode(const ContextEncoder* encoder, std::span<const std::uint8_t> text,
                                  std::span<std::uint8_t> out, ContextBits* bits,
                                  std::span<const std::uint8_t> beside) {
  if (encoder->codes.size() == 256) return encodeStreams<false, false>(encoder, text, beside, out, bits);
  if (!encoder->beside) return encodeStreams<true, false>(encoder, text, beside, out, bits);
  if (beside.size() != text.size()) return {};
  return encodeStreams<true, true>(encoder, text, beside, out, bits);
}

bool contextCodedBits(const ContextEncoder* encoder, std::span<const std::uint8_t> text, ContextBits* bits,
                      std::span<const std::uint8_t> beside) {
  const bool fromBeside = encoder->beside && encoder->codes.size() > 256;
  if (fromBeside && beside.size() != text.size()) return false;
  std::uint32_t absent = 0;
  for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
    std::uint64_t sum = 0;
    std::uint8_t context = CONTEXT_FIRST;
    const std::size_t end = contextPartStart(text.size(), part + 1);
    for (std::size_t at = contextPartStart(text.size(), part); at < end; ++at) {
      if (fromBeside) context = beside[at];
      const std::uint32_t code = encoder->codes[encoder->treeAt[context] + text[at]];
      absent |= code;
      sum += code & LENGTH_MASK;
      context = text[at];
    }
    (*bits)[part] = sum;
  }
  return (absent & NO_CODE) == 0;
}

}  // namespace huff
