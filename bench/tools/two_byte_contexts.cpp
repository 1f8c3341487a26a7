// Whether frames whose tree is chosen by the two bytes before would decode
// fast enough for -9, and what they could gain: a prototype of their decoder
// beside the one of the byte before, and the bounds of both.
//
//   two_byte_contexts FILE [ROUNDS]
//
// The file is cut into windows of 1 MiB, as huffz cuts it, and each window
// gets level 9's model (up to 64 trees chosen by the byte before), coded as
// huffz codes it.  The streams are then decoded ROUNDS times (default 20)
// by the frames' decoder, and by a decoder for a model whose tree comes from
// the two bytes before: a map of 65536 entries looked up after every byte,
// and tables of one byte an entry, since the tree of a byte after the one
// an entry gives is not known until that byte's own map look-up.  Its map
// here gives each pair of bytes the tree that the model gives the second,
// so the prototype decodes the very streams the frames' decoder does and
// checks they give the text; a map fitted to pairs would differ in its
// entries, not in its look-ups.  Prints the speed of both (one thread) and,
// for the sizes, the order-1 and order-2 entropies of the windows as they
// are coded (each stream's first bytes after zeros), beside the file the
// model makes.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/endian.h"
#include "context/contextdecode.h"
#include "context/contextencode.h"
#include "hz/levels.h"
#include "hz/plan.h"

using namespace huff;

namespace {

struct Window {
  std::span<const std::uint8_t> text;
  ContextModel model;
  std::vector<std::uint8_t> streams;  // with CONTEXT_DECODE_PAD bytes after
  ContextBits bits{};
};

// The prototype: for each tree a table of 2^B entries, each the byte whose
// code begins there and its length; a map from the two bytes before to the
// table of the next byte.
struct PairDecoder {
  unsigned tableBits = 0;
  std::vector<std::uint16_t> table;      // byte | length << 8
  std::vector<std::uint32_t> pairTable;  // (b2 << 8 | b1) -> the first entry of its tree
};

void pairDecoderInit(PairDecoder* decoder, const ContextModel& model) {
  const unsigned bits = std::max(contextLongestCode(model), 10u);
  decoder->tableBits = bits;
  decoder->table.assign(model.trees.size() << bits, 0);
  for (std::size_t tree = 0; tree < model.trees.size(); ++tree) {
    const ContextCanonical codes = contextCanonical(model.trees[tree]);
    std::uint32_t code = 0;
    unsigned length = codes.count > 0 ? codes.length[0] : 0;
    for (unsigned k = 0; k < codes.count; ++k) {
      code <<= codes.length[k] - length;
      length = codes.length[k];
      const std::size_t first = (tree << bits) + (std::size_t{code} << (bits - length));
      std::fill_n(decoder->table.begin() + static_cast<std::ptrdiff_t>(first), std::size_t{1} << (bits - length),
                  static_cast<std::uint16_t>(codes.byte[k] | length << 8));
      ++code;
    }
  }
  decoder->pairTable.resize(65536);
  for (std::size_t pair = 0; pair < 65536; ++pair) {
    decoder->pairTable[pair] = static_cast<std::uint32_t>(model.map[pair & 0xFF]) << bits;
  }
}

std::uint64_t loadBigEndian64(const std::uint8_t* at) { return __builtin_bswap64(loadLittleEndian<std::uint64_t>(at)); }

// Six lanes side by side, a byte a look-up, the map looked up after each.
[[gnu::target("bmi2,movbe")]] bool pairDecode(const PairDecoder& decoder, const Window& window,
                                              std::span<std::uint8_t> text) {
  constexpr unsigned S = CONTEXT_STREAMS;
  const unsigned bits = decoder.tableBits;
  const unsigned shift = 64 - bits;
  std::uint64_t bit[S];
  std::uint8_t* to[S];
  std::uint8_t* end[S];
  std::uint32_t tree[S];
  std::uint32_t before[S];
  std::uint64_t start = 0;
  for (unsigned k = 0; k < S; ++k) {
    bit[k] = start;
    start += window.bits[k];
    to[k] = text.data() + contextPartStart(text.size(), k);
    end[k] = text.data() + contextPartStart(text.size(), k + 1);
    tree[k] = decoder.pairTable[0];
    before[k] = 0;
  }
  const std::uint8_t* data = window.streams.data();
  const std::uint16_t* table = decoder.table.data();
  const std::uint32_t* pairs = decoder.pairTable.data();
  // A load gives 57 bits: four look-ups of up to 12 bits.
  std::size_t shortest = SIZE_MAX;
  for (unsigned k = 0; k < S; ++k) shortest = std::min<std::size_t>(shortest, static_cast<std::size_t>(end[k] - to[k]));
  for (std::size_t step = 0; step + 4 <= shortest; step += 4) {
    std::uint64_t ahead[S];
    for (unsigned k = 0; k < S; ++k) ahead[k] = loadBigEndian64(data + bit[k] / 8) << (bit[k] % 8);
    for (unsigned look = 0; look < 4; ++look) {
      for (unsigned k = 0; k < S; ++k) {
        const std::uint16_t entry = table[tree[k] + (ahead[k] >> shift)];
        const std::uint32_t byte = entry & 0xFF;
        const unsigned length = entry >> 8;
        *to[k]++ = static_cast<std::uint8_t>(byte);
        ahead[k] <<= length;
        bit[k] += length;
        tree[k] = pairs[before[k] << 8 | byte];
        before[k] = byte;
      }
    }
  }
  for (unsigned k = 0; k < S; ++k) {
    while (to[k] != end[k]) {
      const std::uint64_t ahead = loadBigEndian64(data + bit[k] / 8) << (bit[k] % 8);
      const std::uint16_t entry = table[tree[k] + (ahead >> shift)];
      const std::uint32_t byte = entry & 0xFF;
      *to[k]++ = static_cast<std::uint8_t>(byte);
      bit[k] += entry >> 8;
      tree[k] = pairs[before[k] << 8 | byte];
      before[k] = byte;
    }
  }
  return std::equal(text.begin(), text.end(), window.text.begin());
}

// The order-1 and order-2 entropies of a window as its streams code it, in bits.
std::array<double, 2> entropies(std::span<const std::uint8_t> text) {
  std::vector<std::uint32_t> triples;
  triples.reserve(text.size());
  for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
    std::uint32_t b2 = 0;
    std::uint32_t b1 = 0;
    for (std::size_t at = contextPartStart(text.size(), part); at < contextPartStart(text.size(), part + 1); ++at) {
      triples.push_back(b2 << 16 | b1 << 8 | text[at]);
      b2 = b1;
      b1 = text[at];
    }
  }
  std::array<double, 2> bits{};
  for (int order = 0; order < 2; ++order) {
    std::vector<std::uint32_t> keys = triples;
    const std::uint32_t mask = order == 0 ? 0xFFFF : 0xFFFFFF;
    for (std::uint32_t& key : keys) key &= mask;
    std::sort(keys.begin(), keys.end());
    // H = sum over contexts of n log n - sum over (context, byte) of c log c.
    for (std::size_t at = 0; at < keys.size();) {
      const std::uint32_t context = keys[at] >> 8;
      std::size_t contextEnd = at;
      double inside = 0;
      while (contextEnd < keys.size() && keys[contextEnd] >> 8 == context) {
        std::size_t run = contextEnd;
        while (run < keys.size() && keys[run] == keys[contextEnd]) ++run;
        const auto count = static_cast<double>(run - contextEnd);
        inside += count * std::log2(count);
        contextEnd = run;
      }
      const auto total = static_cast<double>(contextEnd - at);
      bits[order] += total * std::log2(total) - inside;
      at = contextEnd;
    }
  }
  return bits;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: two_byte_contexts FILE [ROUNDS]\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) return 2;
  std::vector<std::uint8_t> text;
  std::uint8_t block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.insert(text.end(), block, block + got);
  std::fclose(file);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;

  const HzPlanOptions options = hzPlanOptionsOf(HZ_LEVEL_SMALLEST);
  std::vector<Window> windows;
  std::uint64_t packed = 0;
  std::array<double, 2> bounds{};
  HzWindowFit fit;
  auto encoder = std::make_unique<ContextEncoder>();
  for (std::size_t at = 0; at < text.size(); at += HZ_WINDOW_BYTES) {
    Window& window = windows.emplace_back();
    window.text = std::span(text).subspan(at, std::min<std::size_t>(HZ_WINDOW_BYTES, text.size() - at));
    hzFitWindow(window.text, options, &fit);
    window.model = fit.own->model;
    contextEncoderInit(encoder.get(), window.model);
    window.streams.resize(contextEncodeBound(window.text.size()) + CONTEXT_DECODE_PAD);
    const ContextEncodeResult coded = contextEncode(encoder.get(), window.text, window.streams, &window.bits);
    if (!coded.complete) return 1;
    std::fill(window.streams.begin() + static_cast<std::ptrdiff_t>(coded.produced), window.streams.end(), 0);
    packed += coded.produced + fit.own->stored.size();
    const std::array<double, 2> window_bounds = entropies(window.text);
    bounds[0] += window_bounds[0];
    bounds[1] += window_bounds[1];
  }
  std::vector<std::uint8_t> out(HZ_WINDOW_BYTES);
  auto decoder = std::make_unique<ContextDecoder>();
  auto pairDecoder = std::make_unique<PairDecoder>();
  double frames = 1e9;
  double pairs = 1e9;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (const Window& window : windows) {
      contextDecoderInit(decoder.get(), window.model, window.text.size());
      const std::span<std::uint8_t> into = std::span(out).first(window.text.size());
      if (!contextDecode(decoder.get(), window.streams, window.bits, into)) return 1;
    }
    frames = std::min(frames, secondsSince(start));
    start = std::chrono::steady_clock::now();
    for (const Window& window : windows) {
      pairDecoderInit(pairDecoder.get(), window.model);
      if (!pairDecode(*pairDecoder, window, std::span(out).first(window.text.size()))) return 1;
    }
    pairs = std::min(pairs, secondsSince(start));
  }
  const auto share = [&](double bytes) { return 100.0 * bytes / static_cast<double>(text.size()); };
  std::printf("%s: %zu bytes in %zu windows; level 9's frames %.2f%% (streams and models)\n", argv[1], text.size(),
              windows.size(), share(static_cast<double>(packed)));
  std::printf("  order-1 entropy %.2f%%, order-2 entropy %.2f%% (as the streams code them)\n", share(bounds[0] / 8),
              share(bounds[1] / 8));
  std::printf("  decode, one thread: the byte before %.0f MB/s; two bytes before (prototype) %.0f MB/s\n",
              static_cast<double>(text.size()) / frames / 1e6, static_cast<double>(text.size()) / pairs / 1e6);
  return 0;
}
