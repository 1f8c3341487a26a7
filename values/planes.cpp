// Byte planes and deltas (see planes.h).
//
// Every path goes through three steps on a chunk of values: the values'
// bytes as they lie, or their deltas as little-endian words in a chunk of
// scratch; the bytes split by their place in memory ("unzip", in SSE2 by
// halving: the even and odd bytes of two registers, three times over for 8
// bytes a value); and each place sent to its plane, which is the place
// itself for big-endian bytes and the place from the other end for
// little-endian ones.  Back, the same steps in reverse, the deltas summed
// again in order.
#include "values/planes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "common/endian.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace huff {

namespace {

// Values a chunk of deltas holds in scratch: 8 KiB for 8-byte values.
constexpr std::size_t CHUNK_VALUES = 1024;

template <std::size_t W>
struct UnsignedOf;
template <>
struct UnsignedOf<2> {
  using type = std::uint16_t;
};
template <>
struct UnsignedOf<4> {
  using type = std::uint32_t;
};
template <>
struct UnsignedOf<8> {
  using type = std::uint64_t;
};

template <typename Unsigned>
Unsigned rotatedLeft(Unsigned value) {
  return static_cast<Unsigned>((value << 1) | (value >> (8 * sizeof(Unsigned) - 1)));
}

template <typename Unsigned>
Unsigned swapBytes(Unsigned value) {
  if constexpr (sizeof(Unsigned) == 2) return static_cast<Unsigned>(__builtin_bswap16(value));
  if constexpr (sizeof(Unsigned) == 4) return __builtin_bswap32(value);
  if constexpr (sizeof(Unsigned) == 8) return __builtin_bswap64(value);
}

template <typename Unsigned>
Unsigned loadValue(const std::uint8_t* bytes, bool bigEndian) {
  const Unsigned value = loadLittleEndian<Unsigned>(bytes);
  return bigEndian ? swapBytes(value) : value;
}

template <typename Unsigned>
void storeValue(std::uint8_t* bytes, Unsigned value, bool bigEndian) {
  storeLittleEndian<Unsigned>(bytes, bigEndian ? swapBytes(value) : value);
}

template <typename Unsigned>
Unsigned rotatedRight(Unsigned value) {
  return static_cast<Unsigned>((value >> 1) | (value << (8 * sizeof(Unsigned) - 1)));
}

// A value as the planes take it: rotated where the transform says.
template <typename Unsigned, bool BigEndian, bool Rotate>
Unsigned wordOf(const std::uint8_t* bytes) {
  const Unsigned value = loadValue<Unsigned>(bytes, BigEndian);
  return Rotate ? rotatedLeft(value) : value;
}
template <typename Unsigned>
Unsigned wordOf(const std::uint8_t* bytes, const ValueTransform& transform) {
  const Unsigned value = loadValue<Unsigned>(bytes, transform.type.bigEndian);
  return transform.signLast ? rotatedLeft(value) : value;
}

// count values from values as the planes take them (rotated, then their
// deltas after prev, the word of the value before the first), as
// little-endian words; a loop compiled (and vectorised) for each choice.
template <typename Unsigned, bool BigEndian, bool Rotate, bool Delta>
void wordsLoop(const std::uint8_t* values, std::size_t count, Unsigned prev, std::uint8_t* words) {
  constexpr std::size_t W = sizeof(Unsigned);
  for (std::size_t i = 0; i < count; ++i) {
    const Unsigned value = wordOf<Unsigned, BigEndian, Rotate>(values + i * W);
    storeLittleEndian<Unsigned>(words + i * W, Delta ? static_cast<Unsigned>(value - prev) : value);
    prev = value;
  }
}

// The values that count little-endian words were made from, after prev;
// the word of the last value is returned.
template <typename Unsigned, bool BigEndian, bool Rotate, bool Delta>
Unsigned valuesLoop(const std::uint8_t* words, std::size_t count, Unsigned prev, std::uint8_t* values) {
  constexpr std::size_t W = sizeof(Unsigned);
  for (std::size_t i = 0; i < count; ++i) {
    const Unsigned word = loadLittleEndian<Unsigned>(words + i * W);
    prev = Delta ? static_cast<Unsigned>(prev + word) : word;
    storeValue<Unsigned>(values + i * W, Rotate ? rotatedRight(prev) : prev, BigEndian);
  }
  return prev;
}

unsigned choicesOf(const ValueTransform& transform) {
  return (transform.type.bigEndian ? 4u : 0u) | (transform.signLast ? 2u : 0u) | (transform.delta ? 1u : 0u);
}

template <typename Unsigned>
void wordsOf(const std::uint8_t* values, std::size_t count, Unsigned prev, const ValueTransform& transform,
             std::uint8_t* words) {
  switch (choicesOf(transform)) {
    case 0: return wordsLoop<Unsigned, false, false, false>(values, count, prev, words);
    case 1: return wordsLoop<Unsigned, false, false, true>(values, count, prev, words);
    case 2: return wordsLoop<Unsigned, false, true, false>(values, count, prev, words);
    case 3: return wordsLoop<Unsigned, false, true, true>(values, count, prev, words);
    case 4: return wordsLoop<Unsigned, true, false, false>(values, count, prev, words);
    case 5: return wordsLoop<Unsigned, true, false, true>(values, count, prev, words);
    case 6: return wordsLoop<Unsigned, true, true, false>(values, count, prev, words);
    default: return wordsLoop<Unsigned, true, true, true>(values, count, prev, words);
  }
}

template <typename Unsigned>
Unsigned valuesOfWords(const std::uint8_t* words, std::size_t count, Unsigned prev, const ValueTransform& transform,
                       std::uint8_t* values) {
  switch (choicesOf(transform)) {
    case 0: return valuesLoop<Unsigned, false, false, false>(words, count, prev, values);
    case 1: return valuesLoop<Unsigned, false, false, true>(words, count, prev, values);
    case 2: return valuesLoop<Unsigned, false, true, false>(words, count, prev, values);
    case 3: return valuesLoop<Unsigned, false, true, true>(words, count, prev, values);
    case 4: return valuesLoop<Unsigned, true, false, false>(words, count, prev, values);
    case 5: return valuesLoop<Unsigned, true, false, true>(words, count, prev, values);
    case 6: return valuesLoop<Unsigned, true, true, false>(words, count, prev, values);
    default: return valuesLoop<Unsigned, true, true, true>(words, count, prev, values);
  }
}

// Values rotated in registers as they are split: little-endian ones, with
// no delta, on a little-endian host.
bool rotatedInPlace(const ValueTransform& transform) {
  return transform.signLast && !transform.delta && !transform.type.bigEndian && hostIsLittleEndian();
}

// Whether the values go through words in scratch, not straight into planes.
bool throughWords(const ValueTransform& transform) {
  return (transform.delta || transform.signLast) && !rotatedInPlace(transform);
}

#if defined(__SSE2__)
// The even and the odd bytes of a then b.
inline void unzip2(__m128i a, __m128i b, __m128i* even, __m128i* odd) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  *even = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
  *odd = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
}
// The bytes of even and odd taken in turn, as a then b.
inline void zip2(__m128i even, __m128i odd, __m128i* a, __m128i* b) {
  *a = _mm_unpacklo_epi8(even, odd);
  *b = _mm_unpackhi_epi8(even, odd);
}
inline __m128i load(const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
// Each little-endian value of W bytes in v rotated left by one bit.
template <std::size_t W>
inline __m128i rotatedLanes(__m128i v) {
  if constexpr (W == 2) return _mm_or_si128(_mm_slli_epi16(v, 1), _mm_srli_epi16(v, 15));
  if constexpr (W == 4) return _mm_or_si128(_mm_slli_epi32(v, 1), _mm_srli_epi32(v, 31));
  if constexpr (W == 8) return _mm_or_si128(_mm_slli_epi64(v, 1), _mm_srli_epi64(v, 63));
}
// A register of values as the planes take them: rotated, or as they are.
template <std::size_t W, bool Rotate>
inline __m128i loadValues(const std::uint8_t* at) {
  if constexpr (Rotate) return rotatedLanes<W>(load(at));
  return load(at);
}
inline void store(std::uint8_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }
#endif

// out[q][i] = values[i * W + q]: the bytes of count values by their place;
// with Rotate, of each little-endian value rotated left by one bit.
template <std::size_t W, bool Rotate = false>
void unzip(const std::uint8_t* values, std::size_t count, std::uint8_t* const* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* at = values + i * W;
    if constexpr (W == 2) {
      __m128i q0, q1;
      unzip2(loadValues<W, Rotate>(at), loadValues<W, Rotate>(at + 16), &q0, &q1);
      store(out[0] + i, q0);
      store(out[1] + i, q1);
    } else if constexpr (W == 4) {
      __m128i e0, o0, e1, o1, q0, q1, q2, q3;
      unzip2(loadValues<W, Rotate>(at), loadValues<W, Rotate>(at + 16), &e0, &o0);
      unzip2(loadValues<W, Rotate>(at + 32), loadValues<W, Rotate>(at + 48), &e1, &o1);
      unzip2(e0, e1, &q0, &q2);
      unzip2(o0, o1, &q1, &q3);
      store(out[0] + i, q0);
      store(out[1] + i, q1);
      store(out[2] + i, q2);
      store(out[3] + i, q3);
    } else {
      __m128i e[4], o[4];
      for (int k = 0; k < 4; ++k) unzip2(loadValues<W, Rotate>(at + 32 * k), loadValues<W, Rotate>(at + 32 * k + 16), &e[k], &o[k]);
      __m128i ee0, eo0, ee1, eo1, oe0, oo0, oe1, oo1;
      unzip2(e[0], e[1], &ee0, &eo0);
      unzip2(e[2], e[3], &ee1, &eo1);
      unzip2(o[0], o[1], &oe0, &oo0);
      unzip2(o[2], o[3], &oe1, &oo1);
      __m128i q[8];
      unzip2(ee0, ee1, &q[0], &q[4]);
      unzip2(eo0, eo1, &q[2], &q[6]);
      unzip2(oe0, oe1, &q[1], &q[5]);
      unzip2(oo0, oo1, &q[3], &q[7]);
      for (std::size_t k = 0; k < 8; ++k) store(out[k] + i, q[k]);
    }
  }
#endif
  for (; i < count; ++i) {
    if constexpr (Rotate) {
      std::uint8_t word[W];
      storeLittleEndian<typename UnsignedOf<W>::type>(word, rotatedLeft(loadLittleEndian<typename UnsignedOf<W>::type>(values + i * W)));
      for (std::size_t q = 0; q < W; ++q) out[q][i] = word[q];
    } else {
      for (std::size_t q = 0; q < W; ++q) out[q][i] = values[i * W + q];
    }
  }
}

// values[i * W + q] = in[q][i]: unzip undone.
template <std::size_t W>
void zip(const std::uint8_t* const* in, std::size_t count, std::uint8_t* values) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    std::uint8_t* at = values + i * W;
    if constexpr (W == 2) {
      __m128i a, b;
      zip2(load(in[0] + i), load(in[1] + i), &a, &b);
      store(at, a);
      store(at + 16, b);
    } else if constexpr (W == 4) {
      __m128i e0, e1, o0, o1, a, b;
      zip2(load(in[0] + i), load(in[2] + i), &e0, &e1);
      zip2(load(in[1] + i), load(in[3] + i), &o0, &o1);
      zip2(e0, o0, &a, &b);
      store(at, a);
      store(at + 16, b);
      zip2(e1, o1, &a, &b);
      store(at + 32, a);
      store(at + 48, b);
    } else {
      __m128i q[8];
      for (std::size_t k = 0; k < 8; ++k) q[k] = load(in[k] + i);
      __m128i ee0, ee1, eo0, eo1, oe0, oe1, oo0, oo1;
      zip2(q[0], q[4], &ee0, &ee1);
      zip2(q[2], q[6], &eo0, &eo1);
      zip2(q[1], q[5], &oe0, &oe1);
      zip2(q[3], q[7], &oo0, &oo1);
      __m128i e[4], o[4];
      zip2(ee0, eo0, &e[0], &e[1]);
      zip2(ee1, eo1, &e[2], &e[3]);
      zip2(oe0, oo0, &o[0], &o[1]);
      zip2(oe1, oo1, &o[2], &o[3]);
      for (int k = 0; k < 4; ++k) {
        __m128i a, b;
        zip2(e[k], o[k], &a, &b);
        store(at + 32 * k, a);
        store(at + 32 * k + 16, b);
      }
    }
  }
#endif
  for (; i < count; ++i) {
    for (std::size_t q = 0; q < W; ++q) values[i * W + q] = in[q][i];
  }
}

// out[i] = values[i * W + place]: one place of count values; with Rotate,
// of each little-endian value rotated left by one bit.
template <std::size_t W, bool Rotate = false>
void extract(const std::uint8_t* values, std::size_t count, unsigned place, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(8 * place));
  for (; i + 16 <= count; i += 16) {
    const std::uint8_t* at = values + i * W;
    if constexpr (W == 2) {
      const __m128i low = _mm_set1_epi16(0x00FF);
      const __m128i a = _mm_and_si128(_mm_srl_epi16(loadValues<W, Rotate>(at), shift), low);
      const __m128i b = _mm_and_si128(_mm_srl_epi16(loadValues<W, Rotate>(at + 16), shift), low);
      store(out + i, _mm_packus_epi16(a, b));
    } else if constexpr (W == 4) {
      const __m128i low = _mm_set1_epi32(0xFF);
      __m128i t[4];
      for (int k = 0; k < 4; ++k) t[k] = _mm_and_si128(_mm_srl_epi32(loadValues<W, Rotate>(at + 16 * k), shift), low);
      store(out + i, _mm_packus_epi16(_mm_packs_epi32(t[0], t[1]), _mm_packs_epi32(t[2], t[3])));
    } else {
      const __m128i low = _mm_set1_epi64x(0xFF);
      __m128i t[8];
      for (int k = 0; k < 8; ++k) t[k] = _mm_and_si128(_mm_srl_epi64(loadValues<W, Rotate>(at + 16 * k), shift), low);
      // Each 64-bit lane holds its byte in its lowest 16 bits: two packs of
      // 32-bit lanes leave one value a 16-bit lane, and the last pack a byte.
      __m128i s[4];
      for (int k = 0; k < 4; ++k) s[k] = _mm_packs_epi32(t[2 * k], t[2 * k + 1]);
      store(out + i, _mm_packus_epi16(_mm_packs_epi32(s[0], s[1]), _mm_packs_epi32(s[2], s[3])));
    }
  }
#endif
  for (; i < count; ++i) {
    if constexpr (Rotate) {
      using Unsigned = typename UnsignedOf<W>::type;
      out[i] = static_cast<std::uint8_t>(rotatedLeft(loadLittleEndian<Unsigned>(values + i * W)) >> (8 * place));
    } else {
      out[i] = values[i * W + place];
    }
  }
}

// The place in memory of plane p's byte: of a value as it lies, or of a
// delta stored as a little-endian word.
unsigned placeOf(unsigned plane, unsigned width, bool bigEndianBytes) {
  return bigEndianBytes ? plane : width - 1 - plane;
}

template <typename Unsigned>
Unsigned wordBefore(const std::uint8_t* values, std::size_t first, const ValueTransform& transform) {
  return first == 0 ? Unsigned{0} : wordOf<Unsigned>(values + (first - 1) * sizeof(Unsigned), transform);
}

template <typename Unsigned>
void toPlanes(const ValueTransform& transform, std::span<const std::uint8_t> block, std::span<std::uint8_t> planes) {
  constexpr std::size_t W = sizeof(Unsigned);
  const std::size_t count = block.size() / W;
  const bool bigEndian = transform.type.bigEndian;
  std::array<std::uint8_t*, W> out{};
  if (rotatedInPlace(transform)) {
    for (unsigned p = 0; p < W; ++p) out[placeOf(p, W, false)] = planes.data() + p * count;
    unzip<W, true>(block.data(), count, out.data());
  } else if (!throughWords(transform)) {
    for (unsigned p = 0; p < W; ++p) out[placeOf(p, W, bigEndian)] = planes.data() + p * count;
    unzip<W>(block.data(), count, out.data());
  } else {
    std::array<std::uint8_t, CHUNK_VALUES * W> words;
    for (std::size_t first = 0; first < count; first += CHUNK_VALUES) {
      const std::size_t chunk = std::min(CHUNK_VALUES, count - first);
      wordsOf<Unsigned>(block.data() + first * W, chunk, wordBefore<Unsigned>(block.data(), first, transform),
                        transform, words.data());
      for (unsigned p = 0; p < W; ++p) out[placeOf(p, W, false)] = planes.data() + p * count + first;
      unzip<W>(words.data(), chunk, out.data());
    }
  }
  std::copy(block.begin() + count * W, block.end(), planes.begin() + count * W);
}

template <typename Unsigned>
void fromPlanes(const ValueTransform& transform, std::span<const std::uint8_t> planes, std::span<std::uint8_t> block) {
  constexpr std::size_t W = sizeof(Unsigned);
  const std::size_t count = block.size() / W;
  const bool bigEndian = transform.type.bigEndian;
  std::array<const std::uint8_t*, W> in{};
  if (!transform.delta && !transform.signLast) {
    for (unsigned p = 0; p < W; ++p) in[placeOf(p, W, bigEndian)] = planes.data() + p * count;
    zip<W>(in.data(), count, block.data());
  } else {
    std::array<std::uint8_t, CHUNK_VALUES * W> words;
    Unsigned prev = 0;
    for (std::size_t first = 0; first < count; first += CHUNK_VALUES) {
      const std::size_t chunk = std::min(CHUNK_VALUES, count - first);
      for (unsigned p = 0; p < W; ++p) in[placeOf(p, W, false)] = planes.data() + p * count + first;
      zip<W>(in.data(), chunk, words.data());
      prev = valuesOfWords<Unsigned>(words.data(), chunk, prev, transform, block.data() + first * W);
    }
  }
  std::copy(planes.begin() + count * W, planes.end(), block.begin() + count * W);
}

template <typename Unsigned>
void planeRunBytes(const ValueTransform& transform, std::size_t blockBytes, std::size_t from,
                   const ValuePlaneRun& run, std::span<const std::uint8_t> source, std::span<std::uint8_t> out) {
  constexpr std::size_t W = sizeof(Unsigned);
  const std::size_t count = blockBytes / W;
  if (from >= count * W) {  // the tail
    std::copy(source.begin(), source.begin() + run.bytes, out.begin());
    return;
  }
  const auto plane = static_cast<unsigned>(from / count);
  const std::size_t first = from % count;
  const bool bigEndian = transform.type.bigEndian;
  if (rotatedInPlace(transform)) {
    extract<W, true>(source.data(), run.bytes, placeOf(plane, W, false), out.data());
    return;
  }
  if (!throughWords(transform)) {
    extract<W>(source.data(), run.bytes, placeOf(plane, W, bigEndian), out.data());
    return;
  }
  // source holds the value before the first too, where a delta needs one.
  const std::uint8_t* values = source.data() + (transform.delta && first > 0 ? W : 0);
  std::array<std::uint8_t, CHUNK_VALUES * W> words;
  for (std::size_t done = 0; done < run.bytes; done += CHUNK_VALUES) {
    const std::size_t chunk = std::min(CHUNK_VALUES, run.bytes - done);
    const Unsigned prev = (!transform.delta || first + done == 0) ? Unsigned{0} : wordOf<Unsigned>(values + done * W - W, transform);
    wordsOf<Unsigned>(values + done * W, chunk, prev, transform, words.data());
    extract<W>(words.data(), chunk, placeOf(plane, W, false), out.data() + done);
  }
}

// Bytes as values of one byte: each one's difference from the one before.
void byteDeltas(const std::uint8_t* bytes, std::size_t count, std::uint8_t prev, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<std::uint8_t>(bytes[i] - prev);
    prev = bytes[i];
  }
}

}  // namespace

void valuesToPlanes(const ValueTransform& transform, std::span<const std::uint8_t> block,
                    std::span<std::uint8_t> planes) {
  switch (valueWidth(transform.type)) {
    case 2: return toPlanes<std::uint16_t>(transform, block, planes);
    case 4: return toPlanes<std::uint32_t>(transform, block, planes);
    case 8: return toPlanes<std::uint64_t>(transform, block, planes);
    default: break;
  }
  if (!transform.delta) {
    std::copy(block.begin(), block.end(), planes.begin());
    return;
  }
  byteDeltas(block.data(), block.size(), 0, planes.data());
}

void valuesFromPlanes(const ValueTransform& transform, std::span<const std::uint8_t> planes,
                      std::span<std::uint8_t> block) {
  switch (valueWidth(transform.type)) {
    case 2: return fromPlanes<std::uint16_t>(transform, planes, block);
    case 4: return fromPlanes<std::uint32_t>(transform, planes, block);
    case 8: return fromPlanes<std::uint64_t>(transform, planes, block);
    default: break;
  }
  if (!transform.delta) {
    std::copy(planes.begin(), planes.end(), block.begin());
    return;
  }
  std::uint8_t prev = 0;
  for (std::size_t i = 0; i < planes.size(); ++i) {
    prev = static_cast<std::uint8_t>(prev + planes[i]);
    block[i] = prev;
  }
}

ValuePlaneRun valuesPlaneRun(const ValueTransform& transform, std::size_t blockBytes, std::size_t from,
                             std::size_t count) {
  const std::size_t width = valueWidth(transform.type);
  const std::size_t values = blockBytes / width;
  ValuePlaneRun run;
  if (width == 1 || from >= values * width) {  // bytes as they are, or the tail
    run.bytes = std::min(count, blockBytes - from);
    run.sourceOffset = from;
    run.sourceBytes = run.bytes;
    if (width == 1 && transform.delta && from > 0) {
      --run.sourceOffset;
      ++run.sourceBytes;
    }
    return run;
  }
  const std::size_t first = from % values;
  run.bytes = std::min(count, values - first);
  const std::size_t before = transform.delta && first > 0 ? 1 : 0;
  run.sourceOffset = (first - before) * width;
  run.sourceBytes = (run.bytes + before) * width;
  return run;
}

void valuesPlaneRunBytes(const ValueTransform& transform, std::size_t blockBytes, std::size_t from,
                         const ValuePlaneRun& run, std::span<const std::uint8_t> source, std::span<std::uint8_t> out) {
  switch (valueWidth(transform.type)) {
    case 2: return planeRunBytes<std::uint16_t>(transform, blockBytes, from, run, source, out);
    case 4: return planeRunBytes<std::uint32_t>(transform, blockBytes, from, run, source, out);
    case 8: return planeRunBytes<std::uint64_t>(transform, blockBytes, from, run, source, out);
    default: break;
  }
  if (!transform.delta) {
    std::copy(source.begin(), source.begin() + run.bytes, out.begin());
    return;
  }
  const std::size_t before = from > 0 ? 1 : 0;
  byteDeltas(source.data() + before, run.bytes, before ? source[0] : 0, out.data());
}

ValuePlaneAbove valuesPlaneAbove(const ValueTransform& transform, std::size_t blockBytes, std::size_t from,
                                 std::size_t count) {
  const std::size_t width = valueWidth(transform.type);
  const std::size_t values = blockBytes / width;
  ValuePlaneAbove above;
  if (width < 2 || values == 0 || from < values || from > blockBytes || count > blockBytes - from) return above;
  const std::size_t planesEnd = values * width;
  above.from = from - values;
  above.bytes = from >= planesEnd ? 0 : std::min(count, planesEnd - from);
  above.found = above.bytes <= values;
  return above;
}

}  // namespace huff
