// The trial keeps a transform only where it pays: none for text and for
// noise, planes for weights, a delta in the right byte order for a smooth
// grid, and what the caller asked for whatever it saves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/english_text.h"
#include "support/splitmix64.h"
#include "support/value_arrays.h"
#include "values/valuetrial.h"

namespace huff {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testvalues::bf16Weights;
using testvalues::bigEndianGrid;
using testvalues::bigEndianWave;

ValueTransform trial(const Bytes& text, const ValueTrialAsk& ask) {
  std::vector<std::span<const std::uint8_t>> samples;
  for (const ValueSampleRange& range : valuesTrialSamples(ask.level, text.size())) {
    samples.push_back(std::span(text).subspan(static_cast<std::size_t>(range.offset), range.bytes));
  }
  return valuesTrial(samples, ask);
}

TEST(ValueTrial, SamplesAreSpreadAlignedAndWithinTheText) {
  for (const int level : {1, 6, 9}) {
    for (const std::uint64_t bytes : {VALUE_TRIAL_LEAST, std::uint64_t{1} << 20, std::uint64_t{5} << 30}) {
      const std::vector<ValueSampleRange> ranges = valuesTrialSamples(level, bytes);
      ASSERT_FALSE(ranges.empty());
      std::uint64_t total = 0;
      for (const ValueSampleRange& range : ranges) {
        EXPECT_EQ(range.offset % 8, 0u);
        EXPECT_LE(range.offset + range.bytes, bytes);
        total += range.bytes;
      }
      EXPECT_LE(total, std::max<std::uint64_t>(bytes / 8, 16 << 10)) << level << " " << bytes;
    }
  }
  EXPECT_TRUE(valuesTrialSamples(6, VALUE_TRIAL_LEAST - 1).empty());
}

TEST(ValueTrial, KeepsATransformOnlyWhereItPays) {
  const Bytes english = testtext::englishLikeText(1 << 20);
  testsupport::SplitMix64 random(3);
  Bytes noise(1 << 20);
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random.next());
  const Bytes weights = bf16Weights(1 << 19);
  const Bytes grid = bigEndianGrid(1440, 200);
  const ValueTransform none{};
  // A float's sign moved below its mantissa leaves the exponent a plane of
  // its own, which the weights' bf16 values pay for.
  const ValueTransform u16Planes{{ValueKind::U16, false}, false, true};
  const Bytes wave = bigEndianWave(1 << 19);
  struct Case {
    const char* name;
    const Bytes& text;
    ValueTrialAsk ask;
    ValueTransform expected;
  };
  const ValueType bf16{ValueKind::BF16, false};
  const ValueType f32be{ValueKind::F32, true};
  const auto ask = [](int level, std::optional<ValueType> type, bool typeGiven, std::optional<bool> delta) {
    ValueTrialAsk made;
    made.level = level;
    made.type = type;
    made.typeGiven = typeGiven;
    made.delta = delta;
    return made;
  };
  const ValueTrialAsk automatic;
  const Case cases[] = {
      {"text", english, automatic, none},
      {"text at 9", english, ask(9, {}, false, {}), none},
      {"noise", noise, automatic, none},
      {"weights", weights, automatic, u16Planes},
      {"weights at 1", weights, ask(1, {}, false, {}), u16Planes},
      {"wave", wave, automatic, {{ValueKind::U16, true}, true}},
      // A header's type: its width and order alone are tried, against none.
      {"weights, named", weights, ask(6, bf16, false, {}), {bf16, false, true}},
      {"grid, named", grid, ask(6, f32be, false, {}), {f32be, true}},
      {"text, named", english, ask(6, f32be, false, {}), none},
      // What the caller asked for is kept.
      {"text, given", english, ask(6, f32be, true, false), {f32be, false}},
      {"noise, delta", noise, ask(6, {}, false, true), {{ValueKind::U8, false}, true}},
      {"grid, no delta", grid, ask(6, {}, false, false), {{ValueKind::U32, true}, false, true}},
      {"weights, u8 given", weights, ask(6, ValueType{}, true, {}), none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valueTransformName(trial(c.text, c.ask)), valueTransformName(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace huff
