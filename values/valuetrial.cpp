// The trial of transforms on samples (see valuetrial.h).
#include "values/valuetrial.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "values/planes.h"

namespace huff {

namespace {

// Samples are priced in pieces of this much, as frames of their own.
constexpr std::size_t PIECE_BYTES = std::size_t{64} << 10;
// What a transform found unasked must save, of the sample's size untransformed,
// and what one of a type a header names must.
constexpr double MARGIN_FOUND = 0.015;
constexpr double MARGIN_NAMED = 0.002;

using Counts = std::array<std::uint64_t, 256>;

constexpr double LN_2 = 0.6931471805599453;

// log2 of a count, from the exponent and mantissa of its double and a short
// series, to within 1e-9: the library calls nothing of the C maths library,
// whose ifuncs a program linked statically against a shared C library
// cannot resolve.
double log2Of(double count) {
  const auto bits = std::bit_cast<std::uint64_t>(count);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  // The mantissa m in [1, 2), then its logarithm as 2 atanh((m - 1) / (m + 1)).
  const double m = std::bit_cast<double>((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52));
  const double t = (m - 1) / (m + 1);
  const double t2 = t * t;
  double term = t;
  double series = 0;
  for (int k = 1; k <= 21; k += 2) {
    series += term / k;
    term *= t2;
  }
  return exponent + 2 * series / LN_2;
}

// The bits of coding bytes with these counts with a tree of their own: the
// entropy, with the Miller-Madow term for a count from few bytes (the
// entropy of a sample is low by about (K - 1) / (2 ln 2) bits, K the byte
// values seen), and the stored tree (a map of 32 bytes, two more, about four
// bits a code), a tree a block of values.
double bitsOf(const Counts& counts, std::size_t pieceBytes) {
  std::uint64_t total = 0;
  double sum = 0;
  unsigned seen = 0;
  for (const std::uint64_t count : counts) {
    if (count == 0) continue;
    total += count;
    ++seen;
    sum += static_cast<double>(count) * log2Of(static_cast<double>(count));
  }
  if (total == 0) return 0;
  const double n = static_cast<double>(total);
  const double entropyBits = n * log2Of(n) - sum + (seen - 1) / (2 * LN_2);
  const double treeBits = 8.0 * (34 + seen / 2.0);
  return std::max(entropyBits, 0.0) + treeBits * static_cast<double>(pieceBytes) / VALUE_BLOCK_BYTES;
}

struct Candidate {
  ValueTransform transform{};
  double bits = 0;
};

ValueType unsignedOf(unsigned width, bool bigEndian) {
  const ValueKind kind = width == 2 ? ValueKind::U16 : width == 4 ? ValueKind::U32 : width == 8 ? ValueKind::U64 : ValueKind::U8;
  return ValueType{kind, bigEndian && width > 1};
}

// Calls each(piece) for the pieces of every sample.
template <class Each>
void forPieces(std::span<const std::span<const std::uint8_t>> samples, const Each& each) {
  for (const std::span<const std::uint8_t> sample : samples) {
    for (std::size_t at = 0; at < sample.size(); at += PIECE_BYTES) {
      each(sample.subspan(at, std::min(PIECE_BYTES, sample.size() - at)));
    }
  }
}

// The bits of the planes (no delta) of widths 1, 2, 4 and 8, from one count
// of each piece's bytes by their place in eight.
std::array<double, 4> planeBits(std::span<const std::span<const std::uint8_t>> samples) {
  std::array<double, 4> bits{};
  std::vector<Counts> byPlace(8);
  forPieces(samples, [&](std::span<const std::uint8_t> piece) {
    for (Counts& counts : byPlace) counts.fill(0);
    std::size_t i = 0;
    for (; i + 8 <= piece.size(); i += 8) {
      for (std::size_t place = 0; place < 8; ++place) ++byPlace[place][piece[i + place]];
    }
    for (std::size_t place = 0; i < piece.size(); ++i, ++place) ++byPlace[place][piece[i]];
    for (unsigned level = 0; level < 4; ++level) {
      const unsigned width = 1u << level;
      for (unsigned place = 0; place < width; ++place) {
        Counts plane{};
        for (unsigned j = place; j < 8; j += width) {
          for (std::size_t b = 0; b < 256; ++b) plane[b] += byPlace[j][b];
        }
        bits[level] += bitsOf(plane, piece.size());
      }
    }
  });
  return bits;
}

// The bits of one transform with a delta, each piece transformed as a block.
double transformedBits(std::span<const std::span<const std::uint8_t>> samples, const ValueTransform& transform) {
  double bits = 0;
  std::vector<std::uint8_t> planes(PIECE_BYTES);
  const std::size_t width = valueWidth(transform.type);
  forPieces(samples, [&](std::span<const std::uint8_t> piece) {
    valuesToPlanes(transform, piece, std::span(planes).first(piece.size()));
    const std::size_t values = piece.size() / width;
    for (std::size_t plane = 0; plane <= width; ++plane) {  // the planes, and the tail last
      const std::size_t from = plane * values;
      const std::size_t to = plane < width ? from + values : piece.size();
      if (to == from) continue;
      Counts counts{};
      for (std::size_t i = from; i < to; ++i) ++counts[planes[i]];
      bits += bitsOf(counts, piece.size());
    }
  });
  return bits;
}

}  // namespace

std::vector<ValueSampleRange> valuesTrialSamples(int level, std::uint64_t bytes) {
  if (bytes < VALUE_TRIAL_LEAST) return {};
  level = std::clamp(level, 1, 9);
  const std::size_t count = level <= 3 ? 4 : level <= 6 ? 8 : 16;
  const std::size_t most = level <= 3 ? std::size_t{32} << 10 : level <= 6 ? std::size_t{64} << 10 : std::size_t{128} << 10;
  // At most an eighth of the stretch, and no less than a piece of 16 KiB.
  const std::uint64_t budget = std::max<std::uint64_t>(bytes / 8, std::uint64_t{16} << 10);
  std::size_t sampleBytes = static_cast<std::size_t>(std::min<std::uint64_t>(most, budget / count));
  std::size_t samples = count;
  if (sampleBytes < (std::size_t{16} << 10)) {
    sampleBytes = std::size_t{16} << 10;
    samples = static_cast<std::size_t>(std::max<std::uint64_t>(1, budget / sampleBytes));
  }
  sampleBytes &= ~std::size_t{7};
  std::vector<ValueSampleRange> ranges;
  const std::uint64_t room = bytes - sampleBytes;
  for (std::size_t k = 0; k < samples; ++k) {
    const std::uint64_t at = samples == 1 ? 0 : room / (samples - 1) * k;
    ranges.push_back({at & ~std::uint64_t{7}, sampleBytes});
  }
  return ranges;
}

ValueTransform valuesTrial(std::span<const std::span<const std::uint8_t>> samples, const ValueTrialAsk& ask) {
  // Bytes are no transform unless they are to be differenced.
  if (ask.type && valueWidth(*ask.type) == 1 && ask.delta != true && (ask.typeGiven || ask.delta == false)) {
    return ValueTransform{};
  }
  const std::array<double, 4> planes = planeBits(samples);
  const double untransformed = planes[0];
  std::vector<Candidate> candidates;
  const auto wanted = [&](const ValueTransform& transform) {
    return (!ask.delta || *ask.delta == transform.delta) && (!ask.signLast || *ask.signLast == transform.signLast);
  };
  const auto offer = [&](const ValueTransform& transform, double bits) {
    if (wanted(transform)) candidates.push_back({transform, bits});
  };
  // A transform that goes through the values' words, priced on the samples.
  const auto tryOn = [&](const ValueTransform& transform) {
    if (wanted(transform)) offer(transform, transformedBits(samples, transform));
  };
  const auto deltaOf = [&](ValueType type) { tryOn(ValueTransform{type, true, false}); };
  const auto signLastOf = [&](ValueType type) { tryOn(ValueTransform{type, false, true}); };
  const double margin = ask.type ? MARGIN_NAMED : MARGIN_FOUND;
  const auto pays = [&](double bits) { return bits < untransformed * (1 - margin); };
  if (ask.type) {
    const unsigned width = valueWidth(*ask.type);
    const double bits = planes[static_cast<std::size_t>(std::countr_zero(width))];
    offer(ValueTransform{*ask.type, false}, bits);
    if (width > 1) signLastOf(*ask.type);
    deltaOf(*ask.type);
  } else {
    // Each width's planes; then the sign and the deltas in both byte orders
    // of the width whose planes pay best (of every width, where they are
    // asked for).
    unsigned best = 0;
    for (unsigned level = 1; level < 4; ++level) {
      offer(ValueTransform{unsignedOf(1u << level, false), false}, planes[level]);
      if (pays(planes[level]) && (best == 0 || planes[level] < planes[best])) best = level;
    }
    for (unsigned level = 1; level < 4; ++level) {
      if (level != best && ask.delta != true && ask.signLast != true) continue;
      for (const bool bigEndian : {false, true}) {
        signLastOf(unsignedOf(1u << level, bigEndian));
        deltaOf(unsignedOf(1u << level, bigEndian));
      }
    }
    if (ask.delta == true || ask.level >= 7) deltaOf(unsignedOf(1, false));
  }
  const auto best = std::min_element(candidates.begin(), candidates.end(),
                                     [](const Candidate& a, const Candidate& b) { return a.bits < b.bits; });
  if (best == candidates.end()) return ValueTransform{};
  // What was asked for is kept; what was found, only where it pays.
  const bool asked = ask.typeGiven || ask.delta == true;
  if (!asked && !pays(best->bits)) return ValueTransform{};
  return best->transform;
}

}  // namespace huff
