// CRC-32 by folding with carry-less multiplies (see crc32fold.h).
//
// A lane holds 16 bytes of the message as a polynomial of degree below 128,
// its first byte the highest terms (the reflected order of the CRC): its low
// 64 bits H(x) the higher half, its high 64 bits L(x) the lower.  Carrying
// the lane d bits forward, to where it is added to the data there,
// multiplies it by x^d:
//
//   (H x^64 + L) x^d  =  H x^(d+64) + L x^d   (mod P)
//
// Each half is multiplied, carry-less, by a constant of 33 bits, and the two
// products, which fit the lane, are added.  Read in the lane's order such a
// product is the half times the constant times x^32, so the constants are
// x^(d+32) and x^(d-32) mod P, each the register's reflected 32 bits shifted
// up one place (the reflection in 33 bits of a polynomial of degree below
// 32).

// Several lanes 16 bytes apart run side by side, so that the multiplies of
// one do not wait for those of another, and each is carried forward over all
// of them at once; at the end they are folded into the last one, whose 16
// bytes the tables turn into the CRC of everything so far.
#include "hz/crc32fold.h"

#include "hz/crc32math.h"
#include "hz/crc32slice.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace huff {

#if defined(__x86_64__)

namespace {

constexpr std::uint64_t foldConstant(unsigned exponent) {
  return std::uint64_t{crc32XPowerModP(exponent)} << 1;
}

#define HUFF_FOLD128 __attribute__((target("pclmul,sse4.1")))
#define HUFF_FOLD512 __attribute__((target("pclmul,sse4.1,avx512f,avx512bw,avx512vl,vpclmulqdq")))

// The pair of constants that carries a lane Bits bits forward: for its low
// half (the higher terms) and for its high half.
template <unsigned Bits>
HUFF_FOLD128 inline __m128i carryConstants() {
  constexpr std::uint64_t low = foldConstant(Bits + 32);
  constexpr std::uint64_t high = foldConstant(Bits - 32);
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

HUFF_FOLD128 inline __m128i carried(__m128i lane, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00), _mm_clmulepi64_si128(lane, constants, 0x11));
}

HUFF_FOLD128 inline __m128i load128(const std::uint8_t* data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

// The CRC register of the message up to the end of the lane.
HUFF_FOLD128 inline std::uint32_t laneCrc(__m128i lane) {
  alignas(16) std::uint8_t bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), lane);
  return crc32Slice16(0, bytes, sizeof bytes);
}

// Folds the rest in whole lanes into lane, then the last bytes by the tables.
HUFF_FOLD128 inline std::uint32_t finish(__m128i lane, const std::uint8_t* data, std::size_t size) {
  const __m128i byOne = carryConstants<128>();
  for (; size >= 16; data += 16, size -= 16) lane = _mm_xor_si128(carried(lane, byOne), load128(data));
  return crc32Slice16(laneCrc(lane), data, size);
}

// Below this, the tables are as fast.
constexpr std::size_t FOLD128_LEAST = 64;
constexpr std::size_t FOLD512_LEAST = 256;

HUFF_FOLD512 inline __m512i load512(const std::uint8_t* data) { return _mm512_loadu_si512(data); }

// carryConstants in each lane.  (Set, not broadcast or extracted: GCC 12's
// broadcast and extract intrinsics warn of an undefined value of their own.)
template <unsigned Bits>
HUFF_FOLD512 inline __m512i carryConstants512() {
  constexpr auto low = static_cast<long long>(foldConstant(Bits + 32));
  constexpr auto high = static_cast<long long>(foldConstant(Bits - 32));
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

HUFF_FOLD512 inline __m512i carried512(__m512i lanes, __m512i constants) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(lanes, constants, 0x00),
                          _mm512_clmulepi64_epi128(lanes, constants, 0x11));
}

// The lanes carried forward and the data there added, in one three-way xor.
HUFF_FOLD512 inline __m512i folded512(__m512i lanes, __m512i constants, const std::uint8_t* data) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(lanes, constants, 0x00),
                                   _mm512_clmulepi64_epi128(lanes, constants, 0x11), load512(data), 0x96);
}

struct Features {
  bool fold128 = false;
  bool fold512 = false;
};

Features detect() {
  Features features;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return features;
  features.fold128 = (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
  if (!features.fold128 || (ecx & bit_OSXSAVE) == 0 || __get_cpuid_max(0, nullptr) < 7) return features;
  // The system saves the vector and mask registers of AVX-512 (XCR0 bits
  // 1, 2 and 5 to 7).
  unsigned low = 0;
  unsigned high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0xE6u) != 0xE6u) return features;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  features.fold512 = (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512BW) != 0 && (ebx & bit_AVX512VL) != 0 &&
                     (ecx & bit_VPCLMULQDQ) != 0;
  return features;
}

const Features& features() {
  static const Features detected = detect();
  return detected;
}

}  // namespace

bool crc32FoldAvailable(Crc32FoldWidth width) {
  return width == Crc32FoldWidth::Lanes128 ? features().fold128 : features().fold512;
}

// Four lanes, 64 bytes a step.
HUFF_FOLD128 std::uint32_t crc32Fold128(std::uint32_t state, const std::uint8_t* data, std::size_t size) {
  if (size < FOLD128_LEAST) return crc32Slice16(state, data, size);
  // The register so far is added to the first four bytes, which makes it the
  // CRC of the data from a register of 0.
  __m128i lane0 = _mm_xor_si128(load128(data), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i lane1 = load128(data + 16);
  __m128i lane2 = load128(data + 32);
  __m128i lane3 = load128(data + 48);
  data += 64;
  size -= 64;
  const __m128i byFour = carryConstants<4 * 128>();
  for (; size >= 64; data += 64, size -= 64) {
    lane0 = _mm_xor_si128(carried(lane0, byFour), load128(data));
    lane1 = _mm_xor_si128(carried(lane1, byFour), load128(data + 16));
    lane2 = _mm_xor_si128(carried(lane2, byFour), load128(data + 32));
    lane3 = _mm_xor_si128(carried(lane3, byFour), load128(data + 48));
  }
  const __m128i byOne = carryConstants<128>();
  lane1 = _mm_xor_si128(carried(lane0, byOne), lane1);
  lane2 = _mm_xor_si128(carried(lane1, byOne), lane2);
  lane3 = _mm_xor_si128(carried(lane2, byOne), lane3);
  return finish(lane3, data, size);
}

// Four registers of four lanes, 256 bytes a step.
HUFF_FOLD512 std::uint32_t crc32Fold512(std::uint32_t state, const std::uint8_t* data, std::size_t size) {
  if (size < FOLD512_LEAST) return crc32Fold128(state, data, size);
  __m512i lanes0 =
      _mm512_xor_si512(load512(data), _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, static_cast<long long>(state)));
  __m512i lanes1 = load512(data + 64);
  __m512i lanes2 = load512(data + 128);
  __m512i lanes3 = load512(data + 192);
  data += 256;
  size -= 256;
  const __m512i byFour = carryConstants512<4 * 512>();
  for (; size >= 256; data += 256, size -= 256) {
    lanes0 = folded512(lanes0, byFour, data);
    lanes1 = folded512(lanes1, byFour, data + 64);
    lanes2 = folded512(lanes2, byFour, data + 128);
    lanes3 = folded512(lanes3, byFour, data + 192);
  }
  const __m512i byOne = carryConstants512<512>();
  lanes1 = _mm512_xor_si512(carried512(lanes0, byOne), lanes1);
  lanes2 = _mm512_xor_si512(carried512(lanes1, byOne), lanes2);
  lanes3 = _mm512_xor_si512(carried512(lanes2, byOne), lanes3);
  for (; size >= 64; data += 64, size -= 64) lanes3 = folded512(lanes3, byOne, data);
  // The four lanes of the last register, the first three carried 384, 256
  // and 128 bits forward to the last.
  alignas(64) std::uint8_t last[64];
  _mm512_store_si512(last, lanes3);
  __m128i lane = load128(last + 48);
  lane = _mm_xor_si128(lane, carried(load128(last), carryConstants<3 * 128>()));
  lane = _mm_xor_si128(lane, carried(load128(last + 16), carryConstants<2 * 128>()));
  lane = _mm_xor_si128(lane, carried(load128(last + 32), carryConstants<128>()));
  return finish(lane, data, size);
}

#undef HUFF_FOLD128
#undef HUFF_FOLD512

#else

bool crc32FoldAvailable(Crc32FoldWidth) { return false; }
std::uint32_t crc32Fold128(std::uint32_t state, const std::uint8_t* data, std::size_t size) {
  return crc32Slice16(state, data, size);
}
std::uint32_t crc32Fold512(std::uint32_t state, const std::uint8_t* data, std::size_t size) {
  return crc32Slice16(state, data, size);
}

#endif

}  // namespace huff
