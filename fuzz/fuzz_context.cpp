// Fuzz target, in memory: context models as frames store them, and the
// streams coded with them.
//
// Input: byte 0 chooses.  Even: a stored model follows (contextGetModel),
// then the text length (2 bytes, little-endian, at most MAX_TEXT), a 2-byte
// bit count per stream, for a model whose contexts come from beside the
// text beside (as long as the text), and the streams.  The decoder must give the verdict
// and the bytes of a decoding one bit at a time over the canonical codes,
// and streams it accepts must be exactly what the encoder makes of the
// text they give.  Odd: the rest is a text, fitted with at most
// (byte 0 / 2) % 64 + 1 trees of codes of at most 9 to 12 bits, its
// contexts from beside where byte 0 % 8 is 5 (a text beside of each byte's
// top six bits); the model must store and read back to itself, and the text
// code and decode to itself at exactly the bits the fit priced.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "context/contextdecode.h"
#include "context/contextencode.h"
#include "context/contextfit.h"
#include "context/contextstore.h"

using namespace huff;

namespace {

constexpr std::size_t MAX_TEXT = 4096;

// The verdict of decoding one bit at a time, and the text when sound.
bool walkedText(const ContextModel& model, std::span<const std::uint8_t> data, const ContextBits& bits,
                std::size_t length, std::span<const std::uint8_t> beside, std::vector<std::uint8_t>* text) {
  const bool fromBeside = model.source == ContextSource::Beside;
  std::uint64_t sum = 0;
  for (const std::uint64_t size : bits) {
    if (size > 8 * std::uint64_t{data.size()}) return false;
    sum += size;
  }
  if ((sum + 7) / 8 > data.size()) return false;
  text->assign(length, 0);
  std::uint64_t start = 0;
  for (unsigned k = 0; k < CONTEXT_STREAMS; ++k) {
    const std::uint64_t end = start + bits[k];
    std::uint64_t at = start;
    std::uint8_t context = CONTEXT_FIRST;
    for (std::size_t out = contextPartStart(length, k); out < contextPartStart(length, k + 1); ++out) {
      if (fromBeside) context = beside[out];
      const ContextLengths& tree = model.trees[model.map[context]];
      // Canonical codes, a length at a time: the first code of each length.
      std::uint32_t code = 0;
      std::uint32_t first = 0;
      bool found = false;
      for (unsigned length = 1; length <= CONTEXT_CODE_BITS_MAX && !found; ++length) {
        if (at >= end) return false;
        code = code << 1 | ((data[at / 8] >> (7 - at % 8)) & 1);
        ++at;
        std::uint32_t index = first;
        for (int byte = 0; byte < 256; ++byte) {
          if (tree[byte] != length) continue;
          if (index == code) {
            (*text)[out] = static_cast<std::uint8_t>(byte);
            context = static_cast<std::uint8_t>(byte);
            found = true;
            break;
          }
          ++index;
        }
        first = index << 1;
      }
      if (!found) return false;
    }
    if (at != end) return false;
    start = end;
  }
  return start % 8 == 0 || (data[start / 8] & (0xFFu >> (start % 8))) == 0;
}

void checkStreams(std::span<const std::uint8_t> in) {
  ContextModel model;
  std::size_t used = 0;
  if (contextGetModel(in, &model, &used).failed()) return;
  in = in.subspan(used);
  if (in.size() < 2 + 2 * CONTEXT_STREAMS) return;
  const std::size_t length = (in[0] | std::size_t{in[1]} << 8) % (MAX_TEXT + 1);
  ContextBits bits{};
  for (unsigned k = 0; k < CONTEXT_STREAMS; ++k) bits[k] = in[2 + 2 * k] | std::uint64_t{in[3 + 2 * k]} << 8;
  in = in.subspan(2 + 2 * CONTEXT_STREAMS);
  std::span<const std::uint8_t> beside;
  if (model.source == ContextSource::Beside) {
    if (in.size() < length) return;
    beside = in.first(length);
    in = in.subspan(length);
  }
  std::vector<std::uint8_t> data(in.begin(), in.end());
  const std::size_t streamBytes = data.size();
  data.resize(streamBytes + CONTEXT_DECODE_PAD, 0xA5);  // the pad's values change nothing

  ContextDecoder decoder;
  contextDecoderInit(&decoder, model);
  std::vector<std::uint8_t> text(length);
  const bool decoded = contextDecode(&decoder, data, bits, text, beside);
  std::vector<std::uint8_t> walked;
  const bool sound = walkedText(model, std::span(data).first(streamBytes), bits, length, beside, &walked);
  if (decoded != sound) __builtin_trap();
  if (!decoded) return;
  if (text != walked) __builtin_trap();
  ContextEncoder encoder;
  contextEncoderInit(&encoder, model);
  std::vector<std::uint8_t> again(contextEncodeBound(length));
  ContextBits againBits{};
  const ContextEncodeResult coded = contextEncode(&encoder, text, again, &againBits, beside);
  if (!coded.complete || againBits != bits || std::memcmp(again.data(), data.data(), coded.produced) != 0) {
    __builtin_trap();
  }
}

void checkText(std::uint8_t choice, std::span<const std::uint8_t> text) {
  if (text.empty() || text.size() > MAX_TEXT) return;
  ContextCounts counts;
  ContextFitOptions options;
  std::vector<std::uint8_t> besideBytes;
  if (choice % 8 == 5) {
    for (const std::uint8_t byte : text) besideBytes.push_back(static_cast<std::uint8_t>(byte >> 2));
    contextCountBeside(&counts, text, besideBytes);
    options.source = ContextSource::Beside;
  } else {
    contextCountFrame(&counts, text);
  }
  const std::span<const std::uint8_t> beside(besideBytes);
  options.maxTrees = (choice / 2u) % CONTEXT_TREES_MAX + 1;
  options.codeBits = 9 + (choice / 128u) % 4;
  options.seeds = choice % 4 == 1 ? 256 : 32;
  ContextModel model;
  const ContextFitResult priced = contextFit(counts, options, &model);
  if (contextModelCheck(model).failed() || !contextModelCovers(model, text, beside)) __builtin_trap();
  std::vector<std::uint8_t> stored;
  contextPutModel(model, &stored);
  ContextModel read;
  std::size_t used = 0;
  if (stored.size() != priced.modelBytes || contextGetModel(stored, &read, &used).failed() || read.trees != model.trees) {
    __builtin_trap();
  }
  ContextEncoder encoder;
  contextEncoderInit(&encoder, read);
  std::vector<std::uint8_t> data(contextEncodeBound(text.size()) + CONTEXT_DECODE_PAD);
  ContextBits bits{};
  const ContextEncodeResult coded = contextEncode(&encoder, text, data, &bits, beside);
  std::uint64_t total = 0;
  for (const std::uint64_t size : bits) total += size;
  if (!coded.complete || total != priced.codeBits) __builtin_trap();
  ContextDecoder decoder;
  contextDecoderInit(&decoder, read);
  std::vector<std::uint8_t> back(text.size());
  if (!contextDecode(&decoder, data, bits, back, beside) || !std::equal(back.begin(), back.end(), text.begin())) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  const std::span<const std::uint8_t> in(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    checkStreams(in);
  } else {
    checkText(data[0], in);
  }
  return 0;
}
