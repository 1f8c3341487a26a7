// Reading an .hz file at any offset (see seek.h).
#include "hz/seek.h"

#include <algorithm>
#include <cstring>

#include "codec/fastdecode.h"
#include "codec/interleave.h"
#include "codec/mytree.h"
#include "context/contextdecode.h"
#include "common/rawbuffer.h"
#include "files/packedstream.h"
#include "hz/crc32.h"
#include "hz/expand.h"
#include "hz/input.h"
#include "hz/lengths.h"

namespace huff {

namespace {

// A stream is read this much at a time, with what a code that begins
// before its end may look at kept past it.
constexpr std::size_t STREAM_CHUNK = std::size_t{1} << 18;
constexpr std::size_t STREAM_KEEP = HZ_STREAM_PAD;
// Text is decoded this much at a time.
constexpr std::size_t TEXT_CHUNK = std::size_t{1} << 16;

Failure expandsShort() { return Failure{.code = Failed::Frame, .refusal = Refusal::FrameExpandsShort}; }

// count bytes of the file at offset into room: all of them, or CutShort.
Failure readExactly(const TextSource& file, std::uint64_t offset, std::span<std::uint8_t> room) {
  std::span<const std::uint8_t> bytes;
  const ReadAtResult read = file.read(offset, room.size(), room, &bytes);
  if (read.error != 0) return Failure{Failed::Read, read.error};
  if (bytes.size() < room.size()) return Failure{Failed::CutShort};
  if (bytes.data() != room.data()) std::copy(bytes.begin(), bytes.end(), room.begin());
  return {};
}

// The text of a stream from its start up to upTo bytes, handed to take a
// piece at a time with where each begins in the text: the stream's
// streamBytes at streamAt, its codes ending at stopBit.  exact: the stream
// must end there too, with upTo its text.  Nothing is held but a piece of
// the stream and one of the text, whatever length a header announces.
template <class Take>
Failure decodePrefix(const TextSource& file, std::uint64_t streamAt, std::uint64_t streamBytes, std::uint64_t stopBit,
                     const FastDecoder* decoder, std::uint64_t upTo, bool exact, const Take& take) {
  // Codes end within the stream's bytes, whatever its header says.
  if (stopBit > 8 * streamBytes) return Failure{Failed::LengthMismatch};
  RawBuffer chunk;
  chunk.resize(STREAM_CHUNK + STREAM_KEEP);
  RawBuffer text;
  text.resize(TEXT_CHUNK);
  std::uint64_t base = 0;  // the stream byte at chunk[0]
  std::size_t held = 0;
  std::uint64_t bit = 0;  // of the stream
  std::uint64_t done = 0;
  bool atEnd = false;
  const auto refill = [&]() -> Failure {
    const std::size_t spent = static_cast<std::size_t>(std::min<std::uint64_t>(bit / 8 - base, held));
    std::memmove(chunk.data(), chunk.data() + spent, held - spent);
    held -= spent;
    base += spent;
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(STREAM_CHUNK - held, streamBytes - (base + held)));
    HUFF_FORWARD_IF_FAILED(readExactly(file, streamAt + base + held, chunk.span().subspan(held, take)));
    held += take;
    atEnd = base + held == streamBytes;
    if (atEnd) std::memset(chunk.data() + held, 0, STREAM_KEEP);
    return {};
  };
  HUFF_FORWARD_IF_FAILED(refill());
  while (done < upTo) {
    // Codes are decoded only where every byte they may look at is held.
    const std::uint64_t chunkStop = atEnd ? stopBit : std::min(stopBit, 8 * (base + held - STREAM_KEEP));
    if (bit >= chunkStop) {
      if (atEnd || bit >= stopBit) return expandsShort();
      HUFF_FORWARD_IF_FAILED(refill());
      continue;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(TEXT_CHUNK, upTo - done));
    std::size_t produced = 0;
    const std::uint8_t* data = chunk.data();
    std::uint64_t at = bit - 8 * base;
    const std::uint64_t stop = chunkStop - 8 * base;
    if (want >= FAST_DECODE_MIN_ROOM) {
      const FastDecodeResult step = fastDecode(decoder, data, at, stop, text.span().first(want));
      produced = step.produced;
      at = step.endBit;
    } else {
      // The last few bytes, exactly: fastDecode may take codes past them.
      while (produced < want && at < stop) text.data()[produced++] = fastDecodeOne(decoder, data, &at);
    }
    bit = at + 8 * base;
    take(done, std::span<const std::uint8_t>(text.data(), produced));
    done += produced;
  }
  if (exact && bit != stopBit) return Failure{Failed::LengthMismatch};
  return {};
}

// A frame as walked, its text at textAt in its unit and its stream at
// streamAt in the file; current is the tree of the frame before, which
// becomes this one's, and the lengths of a tree of its own go into the
// unit's.
HzSeekFrame frameOf(const HzFrameRecord& record, std::uint64_t textAt, std::uint64_t streamAt, HzSeekFrame* current,
                    HzSeekUnitFrames* unit) {
  if (record.context) {
    // The walk gives a frame of the model before that model.
    if (record.kind != HzFrameKind::Stored) current->model = record.model;
  } else if (record.kind == HzFrameKind::Own) {
    current->tree = HzSeekFrame::Tree::Lengths;
    current->lengthsAt = static_cast<std::uint32_t>(unit->lengths.size());
    hzPutLengths(record.lengths, &unit->lengths);
    current->lengthsBytes = static_cast<std::uint32_t>(unit->lengths.size() - current->lengthsAt);
  } else if (record.kind == HzFrameKind::Builtin) {
    current->tree = HzSeekFrame::Tree::Builtin;
  }
  HzSeekFrame frame = *current;
  frame.textAt = textAt;
  frame.textBytes = record.textBytes;
  frame.streamAt = streamAt;
  frame.streamBytes = record.streamBytes;
  frame.stopBit = 0;
  frame.interleaved = record.interleaved;
  frame.streamBits = record.streamBits;
  frame.context = record.context;
  frame.stored = record.context && record.kind == HzFrameKind::Stored;
  frame.contextBits = record.contextBits;
  return frame;
}

// Where the codes of one stream (a version-2 frame, a version-1 member) end,
// as its trailer says: the bit after the last valid one.  The empty text's
// stream is its trailer alone, and holds no codes.
Failure oneStreamEnd(const TextSource& file, HzSeekFrame* stream) {
  stream->stopBit = 0;
  if (stream->textBytes == 0) return {};
  if (stream->streamBytes < 2) return Failure{Failed::CutShort};
  std::uint8_t trailer = 0;
  HUFF_FORWARD_IF_FAILED(readExactly(file, stream->streamAt + stream->streamBytes - 1, std::span(&trailer, 1)));
  if (!packedTrailerSound(trailer)) return Failure{.code = Failed::Frame, .refusal = Refusal::FrameLastByte};
  stream->stopBit = packedSoundBits(stream->streamBytes, trailer);
  return {};
}

// The decoder of a frame's tree.
bool setUpDecoder(const HzSeekUnitFrames& unit, const HzSeekFrame& frame, FastDecoder* decoder) {
  switch (frame.tree) {
    case HzSeekFrame::Tree::Builtin: fastDecoderInit(decoder, &mytree_data); return true;
    case HzSeekFrame::Tree::OfMember: fastDecoderInit(decoder, &unit.memberTree); return true;
    case HzSeekFrame::Tree::Lengths: break;
  }
  CodeLengths lengths{};
  const std::span<const std::uint8_t> stored(unit.lengths.data() + frame.lengthsAt, frame.lengthsBytes);
  return !hzGetLengths(stored, &lengths).failed() && fastDecoderInitLengths(decoder, lengths);
}

// Copies what of a piece of text at done falls in [from, to) to out, which holds [from, to).
void keep(std::uint64_t done, std::span<const std::uint8_t> piece, std::uint64_t from, std::uint64_t to,
          std::uint8_t* out) {
  const std::uint64_t begin = std::max(done, from);
  const std::uint64_t end = std::min(done + piece.size(), to);
  if (begin < end) std::memcpy(out + (begin - from), piece.data() + (begin - done), static_cast<std::size_t>(end - begin));
}

// Text [from, to) of a frame into out; whole: the frame is expanded whole
// and checked, and its CRC-32 put in *crc.
// A frame of version 4: a stored one read as it is, as far as asked; a
// frame of a context model decoded whole, or for a few of its bytes only the
// streams whose parts hold them, each from its start (where its context is
// CONTEXT_FIRST) up to them.
Failure readContextFrame(const TextSource& file, const HzSeekFrame& frame, std::uint64_t from, std::uint64_t to,
                         std::uint8_t* out, bool whole, std::uint32_t* crc) {
  if (frame.stored) {
    if (!whole) return readExactly(file, frame.streamAt + from, std::span(out, static_cast<std::size_t>(to - from)));
    if (frame.streamBytes != frame.textBytes) return expandsShort();
    RawBuffer text;
    text.resize(static_cast<std::size_t>(frame.textBytes));
    HUFF_FORWARD_IF_FAILED(readExactly(file, frame.streamAt, text.span()));
    if (crc != nullptr) *crc = crc32Update(0, text.span());
    keep(0, text.span(), from, to, out);
    return {};
  }
  if (!frame.model) return Failure{.code = Failed::Frame, .refusal = Refusal::FrameNoModelBefore};
  const auto n = static_cast<std::size_t>(frame.textBytes);
  const auto decoder = std::make_unique<ContextDecoder>();
  contextDecoderInit(decoder.get(), *frame.model, n);
  // The streams, as far as the last part asked for needs them.
  std::uint64_t streamBits = 0;
  for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
    streamBits += frame.contextBits[part];
    if (!whole && contextPartStart(n, part + 1) >= to) break;
  }
  const std::uint64_t needed = whole ? frame.streamBytes : std::min<std::uint64_t>(frame.streamBytes, streamBits / 8 + 1);
  RawBuffer streams;
  streams.resize(static_cast<std::size_t>(frame.streamBytes) + STREAM_KEEP);
  HUFF_FORWARD_IF_FAILED(readExactly(file, frame.streamAt, streams.span().first(needed)));
  std::memset(streams.data() + needed, 0, static_cast<std::size_t>(frame.streamBytes - needed) + STREAM_KEEP);
  RawBuffer text;
  if (whole) {
    text.resize(n);
    if (!contextDecode(decoder.get(), streams.span(), frame.contextBits, text.span())) return expandsShort();
    if (crc != nullptr) *crc = crc32Update(0, text.span());
    keep(0, text.span(), from, to, out);
    return {};
  }
  for (unsigned part = 0; part < CONTEXT_STREAMS; ++part) {
    const std::uint64_t partStart = contextPartStart(n, part);
    const std::uint64_t partEnd = contextPartStart(n, part + 1);
    if (partEnd <= from || partStart >= to) continue;
    text.resize(static_cast<std::size_t>(std::min(to, partEnd) - partStart));
    if (!contextDecodePart(decoder.get(), streams.span(), frame.contextBits, n, part, text.span())) {
      return expandsShort();
    }
    keep(partStart, text.span(), from, to, out);
  }
  return {};
}

Failure readFrame(const TextSource& file, const HzSeekUnitFrames& unit, const HzSeekFrame& frame, std::uint64_t from,
                  std::uint64_t to, std::uint8_t* out, bool whole, std::uint32_t* crc) {
  if (frame.context) return readContextFrame(file, frame, from, to, out, whole, crc);
  const auto decoder = std::make_unique<FastDecoder>();
  if (!setUpDecoder(unit, frame, decoder.get())) {
    return Failure{.code = Failed::Frame, .refusal = Refusal::FrameExpandsShort};
  }
  if (!frame.interleaved) {
    // One stream, of a length no header is believed for: its pieces as they come.
    std::uint32_t streamCrc = 0;
    HUFF_FORWARD_IF_FAILED(decodePrefix(file, frame.streamAt, frame.streamBytes, frame.stopBit, decoder.get(),
                                        whole ? frame.textBytes : to, whole,
                                        [&](std::uint64_t done, std::span<const std::uint8_t> piece) {
                                          if (whole) streamCrc = crc32Update(streamCrc, piece);
                                          keep(done, piece, from, to, out);
                                        }));
    if (crc != nullptr) *crc = streamCrc;
    return {};
  }
  if (whole) {
    // A frame's text is at most HZ_FRAME_LIMIT, checked when its header was read.
    RawBuffer text;
    text.resize(static_cast<std::size_t>(frame.textBytes));
    RawBuffer streams;
    streams.resize(static_cast<std::size_t>(frame.streamBytes) + INTERLEAVED_DECODE_PAD);
    HUFF_FORWARD_IF_FAILED(readExactly(file, frame.streamAt, streams.span().first(frame.streamBytes)));
    std::memset(streams.data() + frame.streamBytes, 0, INTERLEAVED_DECODE_PAD);
    if (!interleavedDecode<HZ_FRAME_STREAMS>(decoder.get(), streams.span(), frame.streamBits, text.span())) {
      return expandsShort();
    }
    if (crc != nullptr) *crc = crc32Update(0, text.span());
    keep(0, text.span(), from, to, out);
    return {};
  }
  // Only the streams whose parts hold some of [from, to), each up to them.
  std::uint64_t streamAt = frame.streamAt;
  const auto n = static_cast<std::size_t>(frame.textBytes);
  for (unsigned part = 0; part < HZ_FRAME_STREAMS; ++part) {
    const std::uint64_t bits = frame.streamBits[part];
    const std::uint64_t bytes = bits / 8 + (bits % 8 != 0);
    const std::uint64_t partStart = interleavedPartStart<HZ_FRAME_STREAMS>(n, part);
    const std::uint64_t partEnd = interleavedPartStart<HZ_FRAME_STREAMS>(n, part + 1);
    const std::uint64_t begin = std::max(from, partStart);
    const std::uint64_t end = std::min(to, partEnd);
    if (begin < end) {
      HUFF_FORWARD_IF_FAILED(decodePrefix(file, streamAt, bytes, bits, decoder.get(), end - partStart, false,
                                          [&](std::uint64_t done, std::span<const std::uint8_t> piece) {
                                            keep(partStart + done, piece, from, to, out);
                                          }));
    }
    streamAt += bytes;
  }
  return {};
}

}  // namespace

HzSeekIndex::HzSeekIndex() = default;
HzSeekIndex::~HzSeekIndex() = default;

Failure HzSeekIndex::open(const TextSource& file, std::uint64_t end, const arrayTree* namedTree) {
  file_ = file;
  if (namedTree != nullptr) namedTree_ = *namedTree;
  std::vector<HzSeekUnit> table;
  HUFF_FORWARD_IF_FAILED(hzReadSeekTable(file, end, &table));
  if (table.empty()) {
    HUFF_FORWARD_IF_FAILED(walkFile(end));
  } else {
    // The file must still be one: its first member's magic.
    std::array<std::uint8_t, 4> magic{};
    HUFF_FORWARD_IF_FAILED(readExactly(file, 0, magic));
    if (magic != HZ_MAGIC) return Failure{Failed::NotHz};
    fromTable_ = true;
    std::uint64_t packedAt = 0;
    for (const HzSeekUnit& entry : table) {
      units_.push_back(Unit{packedAt, entry.packedBytes, textBytes_, entry.textBytes, entry.crc, true});
      packedAt += entry.packedBytes;
      textBytes_ += entry.textBytes;
    }
    walked_.resize(units_.size());
  }
  loaded_ = std::make_unique<std::atomic<const HzSeekUnitFrames*>[]>(units_.size());
  for (std::size_t k = 0; k < units_.size(); ++k) {
    loaded_[k].store(walked_[k].get(), std::memory_order_relaxed);
  }
  return {};
}

Failure HzSeekIndex::memberVersion(std::size_t unit, std::uint8_t* version) const {
  // Back to the unit that begins the member, whose header says it; the
  // units on the way learn it too.
  std::size_t first = unit;
  while (units_[first].version == 0) {
    std::uint8_t byte = 0;
    if (units_[first].packedBytes > 0) {
      HUFF_FORWARD_IF_FAILED(readExactly(*file_, units_[first].packedAt, std::span(&byte, 1)));
    }
    if (byte == HZ_MAGIC[0]) {
      HzInput input(*file_, units_[first].packedAt, units_[first].packedAt + units_[first].packedBytes);
      HzHeader header;
      HUFF_FORWARD_IF_FAILED(hzReadHeader(&input, &header));
      units_[first].version = header.tree == HzTreeKind::Framed ? header.version : HZ_VERSION;
      break;
    }
    if (first == 0) return Failure{Failed::NotHz};
    --first;
  }
  for (std::size_t k = first + 1; k <= unit; ++k) units_[k].version = units_[first].version;
  *version = units_[unit].version;
  return {};
}

Failure HzSeekIndex::walkFile(std::uint64_t end) {
  HzInput input(*file_, 0, end);
  HzHeader header;
  HUFF_FORWARD_IF_FAILED(hzReadHeader(&input, &header));
  auto frames = std::make_unique<HzSeekUnitFrames>();
  std::uint64_t text = 0;
  HzSeekFrame current;  // the tree of the frame before
  Failure trailer;
  const HzFrameSeen frameSeen = [&](const HzFrameRecord& record, std::uint64_t headerAt) {
    HzSeekFrame frame = frameOf(record, text, headerAt + record.headerBytes, &current, frames.get());
    if (!frame.interleaved && !frame.context) {
      if (Failure end = oneStreamEnd(*file_, &frame); end.failed() && !trailer.failed()) trailer = end;
    }
    text += record.textBytes;
    frames->frames.push_back(frame);
  };
  const auto memberSeen = [&](const HzMember& member) {
    if (!member.header.values.empty()) {
      frames->frames.clear();
      frames->lengths.clear();
      frames->expanded = true;
    }
    Unit unit;
    unit.packedBytes = member.packedBytes;
    unit.packedAt = member.at;
    unit.textAt = textBytes_;
    unit.textBytes = member.header.length;
    unit.crc = member.header.crc;
    unit.version = member.header.version;
    if (member.header.tree != HzTreeKind::Framed) {
      // One stream: its own unit, checked whole against the member's CRC-32.
      unit.hasCrc = true;
      HzHeader expandable = member.header;
      frames->failure = hzTakeNamedTree(&expandable, namedTree_ ? &*namedTree_ : nullptr);
      if (!frames->failure.failed()) frames->failure = hzTreeOf(expandable, &frames->memberTree);
      HzSeekFrame stream;
      stream.tree = HzSeekFrame::Tree::OfMember;
      stream.textBytes = member.header.length;
      stream.streamAt = unit.packedAt + hzHeaderBytes(member.header);
      stream.streamBytes = unit.packedAt + unit.packedBytes - stream.streamAt;
      if (!frames->failure.failed()) frames->failure = oneStreamEnd(*file_, &stream);
      frames->frames.push_back(stream);
    }
    units_.push_back(unit);
    walked_.push_back(std::move(frames));
    frames = std::make_unique<HzSeekUnitFrames>();
    textBytes_ += unit.textBytes;
    text = 0;
    current = HzSeekFrame{};
  };
  HUFF_FORWARD_IF_FAILED(hzWalkMembers(&input, header, memberSeen, namedTree_ ? &*namedTree_ : nullptr, frameSeen));
  return trailer;
}

const HzSeekUnitFrames& HzSeekIndex::framesOf(std::size_t unit) const {
  if (const HzSeekUnitFrames* frames = loaded_[unit].load(std::memory_order_acquire)) return *frames;
  const std::lock_guard<std::mutex> hold(walking_);
  if (!walked_[unit]) {
    auto frames = std::make_unique<HzSeekUnitFrames>();
    frames->failure = walkUnit(units_[unit], frames.get());
    walked_[unit] = std::move(frames);
    loaded_[unit].store(walked_[unit].get(), std::memory_order_release);
  }
  return *walked_[unit];
}

Failure HzSeekIndex::walkUnit(const Unit& unit, HzSeekUnitFrames* frames) const {
  const std::uint64_t end = unit.packedAt + unit.packedBytes;
  HzInput input(*file_, unit.packedAt, end);
  std::uint8_t first = 0;
  HUFF_FORWARD_IF_FAILED(input.read(&first, 1));
  input.giveBack(std::span(&first, 1));
  // A unit that begins a member begins with its header; one that goes on in
  // a member begins with a frame of the frames written with a table.
  HzHeader header;
  header.tree = HzTreeKind::Framed;
  if (first == HZ_MAGIC[0]) {
    HUFF_FORWARD_IF_FAILED(hzReadHeader(&input, &header));
  } else {
    HUFF_FORWARD_IF_FAILED(memberVersion(static_cast<std::size_t>(&unit - units_.data()), &header.version));
  }
  if (header.tree != HzTreeKind::Framed) {
    if (header.length != unit.textBytes) return Failure{Failed::LengthMismatch};
    HzHeader expandable = header;
    HUFF_FORWARD_IF_FAILED(hzTakeNamedTree(&expandable, namedTree_ ? &*namedTree_ : nullptr));
    HUFF_FORWARD_IF_FAILED(hzTreeOf(expandable, &frames->memberTree));
    HzSeekFrame stream;
    stream.tree = HzSeekFrame::Tree::OfMember;
    stream.textBytes = header.length;
    stream.streamAt = unit.packedAt + input.taken();
    stream.streamBytes = end - stream.streamAt;
    HUFF_FORWARD_IF_FAILED(oneStreamEnd(*file_, &stream));
    frames->frames.push_back(stream);
    return {};
  }
  if (!header.values.empty()) {
    if (header.length != unit.textBytes) return Failure{Failed::LengthMismatch};
    frames->expanded = true;
    return {};
  }
  // The unit's frames, as many as its text: its entry says how long it is.
  header.length = unit.textBytes;
  HzFrameWalk walk(&input, header);
  std::uint64_t text = 0;
  HzSeekFrame current;
  while (!walk.done()) {
    HzFrameRecord record;
    HUFF_FORWARD_IF_FAILED(walk.nextHeader(&record));
    const HzSeekFrame frame = frameOf(record, text, unit.packedAt + input.taken(), &current, frames);
    HUFF_FORWARD_IF_FAILED(input.skip(record.streamBytes));
    text += record.textBytes;
    frames->frames.push_back(frame);
  }
  // The unit ends where its frames do, or, for the last of version 4's, its
  // CRC-32 after them.
  const std::uint64_t left = input.left().value_or(0);
  if (left != 0 && !(header.version == HZ_VERSION_CONTEXT && left == HZ_CRC_BYTES)) {
    return Failure{Failed::LengthMismatch};
  }
  return {};
}

Failure HzSeekIndex::readUnit(const Unit& unit, const HzSeekUnitFrames& frames, std::uint64_t from, std::uint64_t to,
                              std::uint8_t* out, bool checkUnits) const {
  HUFF_FORWARD_IF_FAILED(frames.failure);
  if (frames.expanded) return readExpanded(unit, from, to, out, checkUnits);
  const bool wholeUnit = checkUnits && unit.hasCrc;
  std::uint32_t crc = 0;
  // The first frame that ends past from.
  auto frame = std::upper_bound(frames.frames.begin(), frames.frames.end(), from,
                                [](std::uint64_t at, const HzSeekFrame& f) { return at < f.textAt + f.textBytes; });
  if (wholeUnit) frame = frames.frames.begin();
  for (; frame != frames.frames.end() && (wholeUnit || frame->textAt < to); ++frame) {
    const std::uint64_t begin = std::max(from, frame->textAt);
    const std::uint64_t end = std::min(to, frame->textAt + frame->textBytes);
    // A frame expanded for the unit's CRC-32 alone gives nothing.
    const bool gives = begin < end;
    std::uint8_t* into = gives ? out + (begin - from) : out;
    const std::uint64_t first = gives ? begin - frame->textAt : 0;
    const std::uint64_t last = gives ? end - frame->textAt : 0;
    std::uint32_t frameCrc = 0;
    HUFF_FORWARD_IF_FAILED(readFrame(*file_, frames, *frame, first, last, into, checkUnits, &frameCrc));
    crc = crc32Combine(crc, frameCrc, frame->textBytes);
  }
  if (wholeUnit && crc != unit.crc) return Failure{Failed::CrcMismatch};
  return {};
}

namespace {

// An expansion's output that keeps [from, to) of its text in out, a room of
// its own at a time, and has no room past to unless it must go on (to be
// checked whole).
class RangeOutput final : public MemoryOutput {
 public:
  RangeOutput(std::uint64_t from, std::uint64_t to, std::uint8_t* out, bool whole)
      : from_(from), to_(to), out_(out), whole_(whole) {}
  std::span<std::uint8_t> room(std::size_t used, std::size_t least, std::size_t /*most*/) override {
    take(used);
    if (used >= to_ && !whole_) return {};
    room_.resize(std::max(least, TEXT_CHUNK));
    roomAt_ = used;
    return room_.span();
  }
  void finish(std::size_t used) override { take(used); }
  std::uint64_t kept() const { return kept_; }

 private:
  // What was written into the room since it was handed out.
  void take(std::size_t used) {
    const std::uint64_t begin = std::max<std::uint64_t>(roomAt_, from_);
    const std::uint64_t end = std::min<std::uint64_t>(used, to_);
    if (room_.size() > 0 && begin < end) {
      std::memcpy(out_ + (begin - from_), room_.data() + (begin - roomAt_), static_cast<std::size_t>(end - begin));
      kept_ = std::max(kept_, end - from_);
    }
    roomAt_ = used;
  }

  std::uint64_t from_;
  std::uint64_t to_;
  std::uint8_t* out_;
  bool whole_;
  RawBuffer room_;
  std::uint64_t roomAt_ = 0;
  std::uint64_t kept_ = 0;
};

}  // namespace

Failure HzSeekIndex::readExpanded(const Unit& unit, std::uint64_t from, std::uint64_t to, std::uint8_t* out,
                                  bool checkUnits) const {
  HzInput input(*file_, unit.packedAt, unit.packedAt + unit.packedBytes);
  HzHeader header;
  HUFF_FORWARD_IF_FAILED(hzReadHeader(&input, &header));
  RangeOutput range(from, to, out, checkUnits);
  const OutputTarget target(&range);
  HzExpandOptions options;
  options.namedTree = namedTree_ ? &*namedTree_ : nullptr;
  const Failure expanded = hzExpand(&input, header, &target, options);
  // Stopped once the bytes asked for were in: the output had no more room.
  if (expanded.failed() && !(expanded.code == Failed::Write && range.kept() == to - from && !checkUnits)) {
    return expanded;
  }
  return range.kept() == to - from ? Failure{} : Failure{Failed::LengthMismatch};
}

Failure HzSeekIndex::read(std::uint64_t offset, std::span<std::uint8_t> out, bool checkUnits, std::size_t* got) const {
  *got = 0;
  if (offset >= textBytes_ || out.empty()) return {};
  const std::uint64_t end = std::min<std::uint64_t>(textBytes_, offset + out.size());
  auto unit = std::upper_bound(units_.begin(), units_.end(), offset,
                               [](std::uint64_t at, const Unit& u) { return at < u.textAt + u.textBytes; });
  for (; unit != units_.end() && unit->textAt < end; ++unit) {
    if (unit->textBytes == 0) continue;
    const std::uint64_t begin = std::max(offset, unit->textAt);
    const std::uint64_t stop = std::min(end, unit->textAt + unit->textBytes);
    const HzSeekUnitFrames& frames = framesOf(static_cast<std::size_t>(unit - units_.begin()));
    HUFF_FORWARD_IF_FAILED(
        readUnit(*unit, frames, begin - unit->textAt, stop - unit->textAt, out.data() + (begin - offset), checkUnits));
  }
  *got = static_cast<std::size_t>(end - offset);
  return {};
}

}  // namespace huff
