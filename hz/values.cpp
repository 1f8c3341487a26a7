// The values of a member (see values.h).
#include "hz/values.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/rawbuffer.h"
#include "hz/crc32.h"
#include "hz/levels.h"
#include "values/valueheaders.h"
#include "values/valuetrial.h"

namespace huff {

namespace {

// What a transform found must save of the frames the planner makes of the
// samples as they are.
constexpr double HZ_VALUES_PLANNED_MARGIN = 0.005;

// The CRC-32 of a text is taken in stretches of this much side by side.
constexpr std::size_t CRC_STRETCH = std::size_t{4} << 20;

// count bytes of text from offset into bytes (fewer where it ends).
Failure readAt(const TextSource& text, std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>* bytes) {
  bytes->resize(count);
  std::span<const std::uint8_t> got;
  const ReadAtResult read = text.read(offset, count, *bytes, &got);
  if (read.error != 0) return Failure{Failed::Read, read.error};
  if (got.data() != bytes->data()) std::copy(got.begin(), got.end(), bytes->begin());
  bytes->resize(got.size());
  return {};
}

// A frame of a sample as the file's frames would take it: a model of its own
// is stored once a window of text, not once a sample (which would hold the
// many trees of a model fitted to a whole window against a small sample).
std::uint64_t sampledFrameBytes(const HzFrame& frame) {
  if (frame.kind != HzFrameKind::Own) return frame.bytes;
  const std::uint64_t model = frame.model->stored.size();
  return frame.bytes - model + model * frame.length / HZ_WINDOW_BYTES;
}

// The bytes of the frames the planner makes of the samples, each as a text
// of its own transformed as a block, the samples planned side by side on
// the crew (on the caller's thread where none is given).
Failure plannedBytes(const std::vector<std::vector<std::uint8_t>>& samples, const ValueTransform& transform, int level,
                     WorkCrew* crew, std::uint64_t* bytes) {
  struct Planned {
    std::uint64_t bytes = 0;
    Failure failure{};
  };
  std::vector<Planned> planned(samples.size());
  const auto plan = [&](std::size_t k) {
    const std::vector<std::uint8_t>& sample = samples[k];
    std::vector<std::uint8_t> coded(sample.size());
    valuesToPlanes(transform, sample, coded);
    // Each plane of the sample is framed apart, as a block's are; the tail
    // goes with the last.
    HzPlanOptions options = hzPlanOptionsOf(level);
    const std::size_t width = valueWidth(transform.type);
    const std::size_t values = coded.size() / width;
    if (width > 1) options.groupWindows = 1;
    for (std::size_t plane = 0, at = 0; plane < width && at < coded.size(); ++plane) {
      const std::size_t end = plane + 1 < width && values > 0 ? at + values : coded.size();
      for (const HzFrame& frame : hzPlanText(std::span(coded).subspan(at, end - at), options)) {
        planned[k].bytes += sampledFrameBytes(frame);
      }
      at = end;
    }
  };
  if (crew != nullptr) {
    crew->run(samples.size(), plan);
  } else {
    for (std::size_t k = 0; k < samples.size(); ++k) plan(k);
  }
  *bytes = 0;
  for (const Planned& sample : planned) {
    HUFF_FORWARD_IF_FAILED(sample.failure);
    *bytes += sample.bytes;
  }
  return {};
}

// The trial of a stretch of the text, on samples of its part that lies in
// the first HZ_VALUES_TRIAL_SPAN bytes.  A transform found (not given) is
// held to the frames themselves: the planner cuts a text where its bytes
// change, which no count of whole samples sees, so a transform that only
// the counts find better (the code of a program, which frames follow
// closely) is not taken.
Failure trialOf(const TextSource& text, std::uint64_t stretchAt, std::uint64_t visible, const ValueTrialAsk& ask,
                WorkCrew* crew, ValueTransform* chosen) {
  std::vector<std::vector<std::uint8_t>> samples;
  for (const ValueSampleRange& range : valuesTrialSamples(ask.level, visible)) {
    HUFF_FORWARD_IF_FAILED(readAt(text, stretchAt + range.offset, range.bytes, &samples.emplace_back()));
  }
  const std::vector<std::span<const std::uint8_t>> spans(samples.begin(), samples.end());
  *chosen = valuesTrial(spans, ask);
  const bool asked = ask.typeGiven || ask.delta == true || ask.signLast == true;
  if (asked || valueTransformNone(*chosen) || samples.empty()) return {};
  std::uint64_t asTheyAre = 0;
  std::uint64_t transformed = 0;
  HUFF_FORWARD_IF_FAILED(plannedBytes(samples, ValueTransform{}, ask.level, crew, &asTheyAre));
  HUFF_FORWARD_IF_FAILED(plannedBytes(samples, *chosen, ask.level, crew, &transformed));
  if (static_cast<double>(transformed) > static_cast<double>(asTheyAre) * (1 - HZ_VALUES_PLANNED_MARGIN)) {
    *chosen = ValueTransform{};
  }
  return {};
}

std::uint64_t visibleOf(std::uint64_t at, std::uint64_t length) {
  return at < HZ_VALUES_TRIAL_SPAN ? std::min(length, HZ_VALUES_TRIAL_SPAN - at) : 0;
}

// The headers a text begins with, read as far as they need.
Failure sniffAt(const TextSource& text, std::uint64_t start, std::uint64_t length, std::uint64_t sniffLength,
                ValueSniff* sniff) {
  std::vector<std::uint8_t> head;
  HUFF_FORWARD_IF_FAILED(readAt(text, start, static_cast<std::size_t>(std::min<std::uint64_t>(length, VALUE_SNIFF_BYTES)), &head));
  *sniff = valuesSniff(head, sniffLength);
  if (sniff->needBytes > head.size() && sniff->needBytes <= length) {
    HUFF_FORWARD_IF_FAILED(readAt(text, start, sniff->needBytes, &head));
    *sniff = valuesSniff(head, sniffLength);
  }
  return {};
}

}  // namespace

bool hzValuesPossible(const HzValuesAsk& ask) {
  return ask.automatic || valueWidth(ask.type) > 1 || ask.delta.value_or(false);  // u8 has no sign to move
}

Failure hzChooseValues(const TextSource& text, std::uint64_t start, std::uint64_t length, const HzValuesAsk& ask,
                       WorkCrew* crew, ValueLayout* layout) {
  *layout = valuesLayoutOf(length, ValueTransform{});
  if (!hzValuesPossible(ask) || length == 0) return {};
  ValueTrialAsk trial;
  trial.level = ask.level;
  trial.delta = ask.delta;
  trial.signLast = ask.signLast;
  ValueTransform chosen{};
  if (!ask.automatic) {
    trial.type = ask.type;
    trial.typeGiven = true;
    HUFF_FORWARD_IF_FAILED(trialOf(text, start, visibleOf(0, length), trial, crew, &chosen));
    *layout = valuesLayoutOf(length, chosen);
    return {};
  }
  ValueSniff sniff;
  HUFF_FORWARD_IF_FAILED(sniffAt(text, start, length, length, &sniff));
  if (sniff.segments.empty()) {
    HUFF_FORWARD_IF_FAILED(trialOf(text, start, visibleOf(0, length), trial, crew, &chosen));
    *layout = valuesLayoutOf(length, chosen);
    return {};
  }
  // A header's segments: each one of values tried for its delta, or left as
  // it is where a tree a plane would not pay; one past the span is taken as
  // its header says.
  std::uint64_t at = 0;
  for (ValueSegment& segment : sniff.segments) {
    const ValueType type = segment.transform.type;
    if (valueWidth(type) > 1 && segment.length < VALUE_TRIAL_LEAST) {
      segment.transform = ValueTransform{};
    } else if (valueWidth(type) > 1) {
      const std::uint64_t visible = visibleOf(at, segment.length);
      if (visible < VALUE_TRIAL_LEAST) {
        segment.transform = ValueTransform{type, ask.delta.value_or(false), ask.signLast.value_or(false)};
      } else {
        trial.type = type;
        HUFF_FORWARD_IF_FAILED(trialOf(text, start + at, visible, trial, crew, &segment.transform));
      }
    }
    at += segment.length;
  }
  *layout = valuesLayoutOf(std::move(sniff.segments));
  return {};
}

ReadAtResult HzValuesView::read(const TextSource& base, std::uint64_t offset, std::span<std::uint8_t> into) const {
  struct Reading {
    const TextSource* base;
    std::uint64_t start;
    int error = 0;
  } reading{&base, start_};
  const ValueTextRead readBase = [](void* context, std::uint64_t at, std::span<std::uint8_t> room) -> std::int64_t {
    auto* r = static_cast<Reading*>(context);
    std::span<const std::uint8_t> got;
    const ReadAtResult read = r->base->read(r->start + at, room.size(), room, &got);
    if (read.error != 0) {
      r->error = read.error;
      return -1;
    }
    if (got.data() != room.data()) std::memcpy(room.data(), got.data(), got.size());
    return static_cast<std::int64_t>(got.size());
  };
  // Each thread's room for the bytes a plane run is made from.
  thread_local std::vector<std::uint8_t> scratch;
  const std::int64_t got = valuesReadTransformed(layout_, offset - start_, into, &scratch, readBase, &reading);
  if (got < 0) return ReadAtResult{0, reading.error != 0 ? reading.error : EIO};
  return ReadAtResult{static_cast<std::size_t>(got), 0};
}

Failure hzCrcOfText(const TextSource& text, std::uint64_t start, std::uint64_t length, WorkCrew& crew,
                    std::uint32_t* crc) {
  const std::size_t stretches = static_cast<std::size_t>((length + CRC_STRETCH - 1) / CRC_STRETCH);
  struct Stretch {
    std::uint32_t crc = 0;
    std::size_t bytes = 0;
    int error = 0;
  };
  std::vector<Stretch> done(stretches);
  std::vector<RawBuffer> rooms(text.inMemory() ? 0 : crew.threads());
  crew.run(stretches, [&](std::size_t k, unsigned thread) {
    const std::uint64_t at = std::uint64_t{k} * CRC_STRETCH;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(CRC_STRETCH, length - at));
    std::span<std::uint8_t> room;
    if (!rooms.empty()) {
      rooms[thread].resize(CRC_STRETCH);
      room = rooms[thread].span();
    }
    std::span<const std::uint8_t> bytes;
    const ReadAtResult read = text.read(start + at, want, room, &bytes);
    done[k] = Stretch{crc32Update(0, bytes), bytes.size(), read.error};
  });
  *crc = 0;
  for (std::size_t k = 0; k < stretches; ++k) {
    if (done[k].error != 0) return Failure{Failed::Read, done[k].error};
    const std::uint64_t want = std::min<std::uint64_t>(CRC_STRETCH, length - std::uint64_t{k} * CRC_STRETCH);
    if (done[k].bytes < want) return Failure{Failed::Changed};
    *crc = crc32Combine(*crc, done[k].crc, done[k].bytes);
  }
  return {};
}

}  // namespace huff
