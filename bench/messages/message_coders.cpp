// Short messages coded one at a time, as a service codes them, by huff and by
// the LZ coders that a service would weigh against it: the same messages, a
// sample of their kind to prepare each coder, and for each coder the bytes
// saved and the time per message, in one run.
//
//   message_coders [SAMPLE_MESSAGES [TEST_MESSAGES]]      (2000 and 2000)
//
// The sample is the set of seed 1, the test set that of seed 2 (see
// message_sets.h).  The coders, each prepared once from the sample:
//
//   huff built-in    the built-in tree, no preparation at all
//   huff fitted      Tree::fromText(sample), generate mode's tree
//   huff limited     Tree::fromText(sample, {}), codes of at most 16 bits
//   zlib dict        raw deflate at the default level 6 with the sample's last
//                    32 KiB as its preset dictionary (deflateSetDictionary),
//                    the stream reset for every message; no zlib header
//   zstd dict        level 3 with a 32 KiB dictionary trained on the sample's
//                    messages (ZDICT_trainFromBuffer), digested once into a
//                    CDict and a DDict; frames without the dictionary's id
//
// Every message is decoded again and compared.  The times are the best of
// five passes over the whole test set, on one thread; they depend on the
// machine, the sizes do not.  zlib and zstd are left out, with a note, where
// their development packages were not installed at build time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/messages/message_sets.h"
#include "huff/huff.h"

#ifdef HUFF_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef HUFF_HAVE_ZSTD
#include <zdict.h>
#include <zstd.h>
#endif

namespace {

using messages::Message;

constexpr std::size_t DICTIONARY_BYTES = 32 * 1024;
constexpr int PASSES = 5;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "message_coders: %s\n", what.c_str());
  std::exit(1);
}

// The room every coder writes into: more than any message or its packed form.
constexpr std::size_t ROOM_BYTES = 64 * 1024;

// One coder: a message in, its packed bytes out into the room given, and back.
struct Coder {
  std::string name;
  std::function<std::size_t(const Message& text, std::span<std::uint8_t> packed)> encode;
  std::function<std::size_t(std::span<const std::uint8_t> packed, std::span<std::uint8_t> text)> decode;
};

Coder huffCoder(const std::string& name, const huff::Tree& tree) {
  return {name,
          [tree](const Message& text, std::span<std::uint8_t> packed) { return huff::encodeTo(text, tree, packed); },
          [tree](std::span<const std::uint8_t> packed, std::span<std::uint8_t> text) {
            return huff::decodeTo(packed, tree, text);
          }};
}

#ifdef HUFF_HAVE_ZLIB
Coder zlibCoder(const Message& sample) {
  const auto dictionary = std::make_shared<Message>(
      sample.end() - static_cast<std::ptrdiff_t>(std::min(sample.size(), DICTIONARY_BYTES)), sample.end());
  const auto deflating = std::shared_ptr<z_stream>(new z_stream{}, [](z_stream* s) {
    deflateEnd(s);
    delete s;
  });
  const auto inflating = std::shared_ptr<z_stream>(new z_stream{}, [](z_stream* s) {
    inflateEnd(s);
    delete s;
  });
  if (deflateInit2(deflating.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK ||
      inflateInit2(inflating.get(), -15) != Z_OK) {
    fail("zlib does not start");
  }
  return {"zlib dict",
          [=](const Message& text, std::span<std::uint8_t> packed) {
            z_stream* s = deflating.get();
            deflateReset(s);
            deflateSetDictionary(s, dictionary->data(), static_cast<uInt>(dictionary->size()));
            s->next_in = const_cast<Bytef*>(text.data());
            s->avail_in = static_cast<uInt>(text.size());
            s->next_out = packed.data();
            s->avail_out = static_cast<uInt>(packed.size());
            if (deflate(s, Z_FINISH) != Z_STREAM_END) fail("deflate did not finish");
            return packed.size() - s->avail_out;
          },
          [=](std::span<const std::uint8_t> packed, std::span<std::uint8_t> text) {
            z_stream* s = inflating.get();
            inflateReset(s);
            inflateSetDictionary(s, dictionary->data(), static_cast<uInt>(dictionary->size()));
            s->next_in = const_cast<Bytef*>(packed.data());
            s->avail_in = static_cast<uInt>(packed.size());
            s->next_out = text.data();
            s->avail_out = static_cast<uInt>(text.size());
            if (inflate(s, Z_FINISH) != Z_STREAM_END) fail("inflate did not finish");
            return text.size() - s->avail_out;
          }};
}
#endif

#ifdef HUFF_HAVE_ZSTD
Coder zstdCoder(const std::vector<Message>& sampleSet) {
  Message joined;
  std::vector<std::size_t> sizes;
  for (const Message& message : sampleSet) {
    joined.insert(joined.end(), message.begin(), message.end());
    sizes.push_back(message.size());
  }
  Message dictionary(DICTIONARY_BYTES);
  const std::size_t trained = ZDICT_trainFromBuffer(dictionary.data(), dictionary.size(), joined.data(), sizes.data(),
                                                    static_cast<unsigned>(sizes.size()));
  if (ZDICT_isError(trained)) fail(std::string("zstd cannot train a dictionary: ") + ZDICT_getErrorName(trained));
  dictionary.resize(trained);
  const int level = 3;
  const auto cdict = std::shared_ptr<ZSTD_CDict>(ZSTD_createCDict(dictionary.data(), dictionary.size(), level),
                                                 ZSTD_freeCDict);
  const auto ddict =
      std::shared_ptr<ZSTD_DDict>(ZSTD_createDDict(dictionary.data(), dictionary.size()), ZSTD_freeDDict);
  const auto cctx = std::shared_ptr<ZSTD_CCtx>(ZSTD_createCCtx(), ZSTD_freeCCtx);
  const auto dctx = std::shared_ptr<ZSTD_DCtx>(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (cdict == nullptr || ddict == nullptr || cctx == nullptr || dctx == nullptr ||
      ZSTD_isError(ZSTD_CCtx_refCDict(cctx.get(), cdict.get())) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_dictIDFlag, 0)) ||
      ZSTD_isError(ZSTD_DCtx_refDDict(dctx.get(), ddict.get()))) {
    fail("zstd does not take its dictionary");
  }
  // The contexts refer to the dictionaries, which live as long as the coder.
  return {"zstd dict",
          [cctx, cdict](const Message& text, std::span<std::uint8_t> packed) {
            const std::size_t size = ZSTD_compress2(cctx.get(), packed.data(), packed.size(), text.data(), text.size());
            if (ZSTD_isError(size)) fail(std::string("zstd: ") + ZSTD_getErrorName(size));
            return size;
          },
          [dctx, ddict](std::span<const std::uint8_t> packed, std::span<std::uint8_t> text) {
            const std::size_t size =
                ZSTD_decompressDCtx(dctx.get(), text.data(), text.size(), packed.data(), packed.size());
            if (ZSTD_isError(size)) fail(std::string("zstd: ") + ZSTD_getErrorName(size));
            return size;
          }};
}
#endif

// The best time of PASSES over all the messages, in ns per message.
template <class Pass>
double nsPerMessage(std::size_t count, const Pass& pass) {
  double best = 1e300;
  for (int round = 0; round < PASSES; ++round) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / static_cast<double>(count));
  }
  return best;
}

void kindTable(messages::Kind kind, std::size_t sampleCount, std::size_t testCount) {
  const std::vector<Message> sampleSet = messages::messageSet(kind, sampleCount, 1);
  const Message sample = messages::joined(sampleSet);
  const std::vector<Message> test = messages::messageSet(kind, testCount, 2);
  std::size_t textBytes = 0;
  for (const Message& message : test) textBytes += message.size();

  std::vector<Coder> coders = {huffCoder("huff built-in", huff::Tree::builtin()),
                               huffCoder("huff fitted", huff::Tree::fromText(sample)),
                               huffCoder("huff limited", huff::Tree::fromText(sample, {}))};
#ifdef HUFF_HAVE_ZLIB
  coders.push_back(zlibCoder(sample));
#endif
#ifdef HUFF_HAVE_ZSTD
  coders.push_back(zstdCoder(sampleSet));
#endif

  std::printf("%s: %zu test messages, %zu bytes, %.1f bytes a message on average\n", messages::kindName(kind),
              test.size(), textBytes, static_cast<double>(textBytes) / static_cast<double>(test.size()));
  std::printf("  %-14s %10s %9s %8s %12s %12s\n", "coder", "packed", "of text", "saved", "encode ns", "decode ns");
  for (const Coder& coder : coders) {
    std::vector<std::vector<std::uint8_t>> packed(test.size());
    std::vector<std::uint8_t> out(ROOM_BYTES);
    std::vector<std::uint8_t> back(ROOM_BYTES);
    std::size_t packedBytes = 0;
    for (std::size_t k = 0; k < test.size(); ++k) {
      const std::size_t size = coder.encode(test[k], out);
      packed[k].assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
      packedBytes += size;
      const std::size_t decoded = coder.decode(packed[k], back);
      if (!std::equal(test[k].begin(), test[k].end(), back.begin(), back.begin() + static_cast<std::ptrdiff_t>(decoded)) ||
          decoded != test[k].size()) {
        fail(coder.name + " does not give message " + std::to_string(k) + " back");
      }
    }
    const double encodeNs = nsPerMessage(test.size(), [&] {
      for (const Message& message : test) coder.encode(message, out);
    });
    const double decodeNs = nsPerMessage(test.size(), [&] {
      for (const std::vector<std::uint8_t>& message : packed) coder.decode(message, back);
    });
    const double share = static_cast<double>(packedBytes) / static_cast<double>(textBytes);
    std::printf("  %-14s %10zu %8.1f%% %7.1f%% %12.0f %12.0f\n", coder.name.c_str(), packedBytes, 100.0 * share,
                100.0 * (1.0 - share), encodeNs, decodeNs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: message_coders [SAMPLE_MESSAGES [TEST_MESSAGES]]\n");
    return 2;
  }
  const std::size_t sampleCount = messages::countArgument(argc, argv, 1, 2000);
  const std::size_t testCount = messages::countArgument(argc, argv, 2, 2000);
  std::printf("short messages coded one at a time (sample: seed 1, %zu messages; test: seed 2)\n", sampleCount);
#ifndef HUFF_HAVE_ZLIB
  std::printf("zlib left out: built without zlib (Debian and Ubuntu package zlib1g-dev)\n");
#endif
#ifndef HUFF_HAVE_ZSTD
  std::printf("zstd left out: built without zstd (Debian and Ubuntu package libzstd-dev)\n");
#endif
  for (const messages::Kind kind : messages::KINDS) kindTable(kind, sampleCount, testCount);
  return 0;
}
