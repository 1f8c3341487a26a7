// Fuzz target, in memory: byte planes and deltas of any bytes, and the
// readers of the headers that announce values.
//
// Input: byte 0 chooses the transform (its kind, bit 4 big-endian, bit 5 a
// delta, bit 6 the sign moved last), bytes 1 and 2 where a stretch read a plane run at a time begins;
// the rest is a block.  The block must come back exactly from its planes,
// the stretch must be the very bytes of the whole block's planes, and the
// block, read as a file's first bytes, must give segments that cover it
// exactly or none, and the trial must choose a transform of a known kind.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "values/planes.h"
#include "values/valueheaders.h"
#include "values/valuetrial.h"

using namespace huff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > FUZZ_MAX_INPUT) return 0;
  const std::span<const std::uint8_t> input(data, size);
  const ValueKind kind = static_cast<ValueKind>(data[0] % VALUE_KINDS);
  const bool wide = valueWidth(kind) > 1;
  const ValueTransform transform{ValueType{kind, (data[0] & 0x10) != 0 && wide}, (data[0] & 0x20) != 0,
                                 (data[0] & 0x40) != 0 && wide};
  const std::span<const std::uint8_t> block = input.subspan(3);

  std::vector<std::uint8_t> planes(block.size());
  valuesToPlanes(transform, block, planes);
  std::vector<std::uint8_t> back(block.size());
  valuesFromPlanes(transform, planes, back);
  if (!std::equal(back.begin(), back.end(), block.begin())) fuzzFail("the planes do not give the block back");

  if (!block.empty()) {
    const std::size_t from = (std::size_t{data[1]} | std::size_t{data[2]} << 8) % block.size();
    for (std::size_t at = from; at < block.size();) {
      const ValuePlaneRun run = valuesPlaneRun(transform, block.size(), at, block.size() - at);
      if (run.bytes == 0 || run.sourceOffset + run.sourceBytes > block.size()) fuzzFail("a run out of its block");
      std::vector<std::uint8_t> out(run.bytes);
      valuesPlaneRunBytes(transform, block.size(), at, run, block.subspan(run.sourceOffset, run.sourceBytes), out);
      if (!std::equal(out.begin(), out.end(), planes.begin() + static_cast<std::ptrdiff_t>(at))) {
        fuzzFail("a run read alone is not the block's planes");
      }
      at += run.bytes;
    }
  }

  const ValueSniff sniff = valuesSniff(block, block.size());
  std::uint64_t covered = 0;
  for (const ValueSegment& segment : sniff.segments) covered += segment.length;
  if (!sniff.segments.empty() && covered != block.size()) fuzzFail("segments that do not cover the text");
  if (sniff.needBytes > VALUE_SAFETENSORS_HEADER_MOST || (sniff.needBytes != 0 && sniff.needBytes <= block.size())) {
    fuzzFail("asks for bytes it has, or for too many");
  }

  const std::span<const std::uint8_t> samples[] = {block};
  const ValueTransform chosen = valuesTrial(samples, ValueTrialAsk{});
  if (static_cast<unsigned>(chosen.type.kind) >= VALUE_KINDS) fuzzFail("a kind that is not");
  return 0;
}
