// The packed input and its walks (see input.h).
#include "hz/input.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "common/endian.h"
#include "context/contextstore.h"
#include "hz/lengths.h"

namespace huff {

namespace {

// What a frame's walk reads first of a model, which holds most.
constexpr std::size_t HZ_MODEL_MOST_BYTES = 4096;

}  // namespace

namespace {

Failure frameFault(std::uint64_t number, Refusal why) {
  return Failure{.code = Failed::Frame, .refusal = why, .frame = number};
}

}  // namespace

// The bytes left are counted from where the file stands now, not from its start. For a pipe
// fileLeft_ stays empty, and skip, skipToEnd and the walks read to find the end instead.
HzInput::HzInput(FileHandle file, std::uint64_t taken) : file_(file), taken_(taken) {
  struct stat status {};
  const off_t at = ftello(file);
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size >= at) {
    fileLeft_ = static_cast<std::uint64_t>(status.st_size - at);
  }
}

HzInput::HzInput(std::span<const std::uint8_t> bytes) : memory_(bytes), fileLeft_(bytes.size()) {}

// An end at or before offset gives an empty input rather than a wrapped size.
HzInput::HzInput(const TextSource& source, std::uint64_t offset, std::uint64_t end)
    : source_(source), sourceAt_(offset), fileLeft_(end > offset ? end - offset : 0) {}

// Reads at fromFile_ but does not move it; readSome does that with the count returned. Fewer bytes
// than asked for mean the end or an error, and readError_ tells which.
std::size_t HzInput::fromSource(std::uint8_t* into, std::size_t count) {
  if (source_) {
    // Held to the range's end, so a member's reader cannot run on into what follows it in the
    // source.
    const std::uint64_t left = *fileLeft_ - fromFile_;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    // Headers are read a field at a time: from a page read ahead, not a
    // read of the file each.
    if (!source_->inMemory() && count < AHEAD_BYTES) {
      // aheadFrom_ counts as fromFile_ does, from the start of the range and not of the source. A
      // request that is only partly in the page fills it anew from fromFile_, so no read is pieced
      // together from two pages.
      if (fromFile_ < aheadFrom_ || fromFile_ + count > aheadFrom_ + aheadSize_) {
        if (!ahead_) ahead_ = std::make_unique_for_overwrite<std::uint8_t[]>(AHEAD_BYTES);
        // want is at least count, which is below AHEAD_BYTES and no more than left, so one filling
        // is enough unless the source itself reads short.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(AHEAD_BYTES, left));
        std::span<const std::uint8_t> bytes;
        const ReadAtResult read = source_->read(sourceAt_ + fromFile_, want, std::span(ahead_.get(), want), &bytes);
        if (read.error != 0) readError_ = read.error;
        aheadFrom_ = fromFile_;
        aheadSize_ = bytes.size();
      }
      // After a short filling the page can end before count does; the caller then sees a short
      // read.
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, aheadFrom_ + aheadSize_ - fromFile_));
      std::copy_n(ahead_.get() + (fromFile_ - aheadFrom_), take, into);
      return take;
    }
    std::span<const std::uint8_t> bytes;
    const ReadAtResult read = source_->read(sourceAt_ + fromFile_, count, std::span(into, count), &bytes);
    if (read.error != 0) readError_ = read.error;
    // The source may answer with a view of bytes it already has instead of filling into; only then
    // is a copy needed.
    if (!bytes.empty() && bytes.data() != into) std::copy_n(bytes.data(), bytes.size(), into);
    return bytes.size();
  }
  if (file_ == nullptr) {
    const std::size_t take = std::min<std::size_t>(count, memory_.size() - fromFile_);
    std::copy_n(memory_.data() + fromFile_, take, into);
    return take;
  }
  const std::size_t read = std::fread(into, 1, count, file_);
  // fread returns short both at the end and on an error, and only ferror tells them apart.
  if (read < count && std::ferror(file_) != 0) readError_ = errno;
  return read;
}

// Bytes given back come first, then the source. taken_ counts both, fromFile_ only the source's.
// Reaching the end is no failure here: *got is just smaller than count, and read turns that into
// CutShort.
Failure HzInput::readSome(std::uint8_t* into, std::size_t count, std::size_t* got) {
  std::size_t done = std::min(count, held_.size() - heldAt_);
  std::copy_n(held_.data() + heldAt_, done, into);
  heldAt_ += done;
  // Emptied as soon as it is used up, since skip seeks only when held_ is empty.
  if (heldAt_ == held_.size()) {
    held_.clear();
    heldAt_ = 0;
  }
  if (done < count) {
    const std::size_t read = fromSource(into + done, count - done);
    fromFile_ += read;
    done += read;
  }
  taken_ += done;
  *got = done;
  if (done < count && readError_ != 0) return Failure{Failed::Read, readError_};
  return {};
}

Failure HzInput::read(std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  HUFF_FORWARD_IF_FAILED(readSome(into, count, &got));
  return got == count ? Failure{} : Failure{Failed::CutShort};
}

// The bytes go before those still held, so they are the next ones read: giving back AB while CD is
// held yields ABCD. They must have been read from this input, as taken_ is lowered by their
// number.
void HzInput::giveBack(std::span<const std::uint8_t> bytes) {
  held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(heldAt_), bytes.begin(), bytes.end());
  taken_ -= bytes.size();
}

std::optional<std::uint64_t> HzInput::left() const {
  if (!fileLeft_) return std::nullopt;
  // A regular file may have grown since it was measured, so more can have been read than fileLeft_
  // says; the difference then stays at 0 instead of wrapping.
  const std::uint64_t fromFile = *fileLeft_ > fromFile_ ? *fileLeft_ - fromFile_ : 0;
  return fromFile + (held_.size() - heldAt_);
}

Failure HzInput::skip(std::uint64_t count) {
  // Bytes given back are passed over first, and the rest is sought past
  // where the input can be, not read.
  if (const std::size_t held = held_.size() - heldAt_; held > 0 && left()) {
    const std::size_t passed = static_cast<std::size_t>(std::min<std::uint64_t>(held, count));
    heldAt_ += passed;
    taken_ += passed;
    count -= passed;
    if (heldAt_ == held_.size()) {
      held_.clear();
      heldAt_ = 0;
    }
    if (count == 0) return {};
  }
  if (const std::optional<std::uint64_t> rest = left(); rest && held_.empty()) {
    // Checked first because fseeko goes past the end of a file without complaint, and a cut file
    // would pass for whole.
    if (count > *rest) return Failure{Failed::CutShort};
    // Only a file has a position to move; memory and a source are read at fromFile_, so adding to
    // it is the whole skip.
    if (file_ != nullptr && fseeko(file_, static_cast<off_t>(count), SEEK_CUR) != 0)
      return Failure{Failed::Read, errno};
    fromFile_ += count;
    taken_ += count;
    return {};
  }
  // With no known size the bytes are read and dropped, which also finds a count that runs past the
  // end.
  std::array<std::uint8_t, 1 << 16> scratch;
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), count - done));
    HUFF_FORWARD_IF_FAILED(read(scratch.data(), take));
    done += take;
  }
  return {};
}

Failure HzInput::skipToEnd() {
  if (const std::optional<std::uint64_t> rest = left()) return skip(*rest);
  std::array<std::uint8_t, 1 << 16> scratch;
  // A read that comes back short marks the end, so the loop runs as long as scratch is filled.
  for (std::size_t got = scratch.size(); got == scratch.size();)
    HUFF_FORWARD_IF_FAILED(readSome(scratch.data(), scratch.size(), &got));
  return {};
}

// With another given, four bytes are read to compare with the magic, otherwise one is enough to
// show that something follows. A magic found is used up, so the next hzReadHeader must be called
// with afterMagic.
Failure hzAtEnd(HzInput* input, bool* another) {
  if (another != nullptr) *another = false;
  std::array<std::uint8_t, 1 << 16> scratch;
  std::size_t got = 0;
  HUFF_FORWARD_IF_FAILED(input->readSome(scratch.data(), another != nullptr ? HZ_MAGIC.size() : 1, &got));
  if (got == 0) return {};
  if (another != nullptr && got == HZ_MAGIC.size() && std::equal(HZ_MAGIC.begin(), HZ_MAGIC.end(), scratch.begin())) {
    *another = true;
    return {};
  }
  std::uint64_t following = got;
  if (const std::optional<std::uint64_t> rest = input->left()) {
    // The bytes already read count too: 4 read and 10 left make 14.
    following += *rest;
  } else {
    for (std::size_t more = scratch.size(); more == scratch.size();) {
      HUFF_FORWARD_IF_FAILED(input->readSome(scratch.data(), scratch.size(), &more));
      // Sums that would wrap stay at the largest value, so endless input is not reported as a
      // small count.
      following = following + more < following ? ~std::uint64_t{0} : following + more;
    }
  }
  return Failure{.code = Failed::TrailingBytes, .value = following};
}

// To be called once the last frame's streams are passed, where the CRC-32 stands. Members of other
// versions have theirs from hzReadHeader, and nothing is read for them.
Failure hzReadTrailer(HzInput* input, HzHeader* header) {
  if (hzTrailerBytes(*header) == 0) return {};
  std::array<std::uint8_t, HZ_CRC_BYTES> crc{};
  HUFF_FORWARD_IF_FAILED(input->read(crc.data(), crc.size()));
  header->crc = loadLittleEndian<std::uint32_t>(crc.data());
  return {};
}

// The input lives for this call only, so the byte read to find the end stays taken from file.
Failure hzAtEnd(FileHandle file) {
  HzInput input(file);
  return hzAtEnd(&input);
}

// What hzReadHeader gives back on NotHz goes with this local input. A caller that wants to read on
// from those bytes needs an HzInput of its own.
Failure hzReadHeader(FileHandle file, HzHeader* header) {
  HzInput input(file);
  return hzReadHeader(&input, header);
}

HzFrameWalk::HzFrameWalk(FileHandle file, const HzHeader& header)
    : owned_(std::make_unique<HzInput>(file)), input_(owned_.get()), header_(header), remaining_(header.length) {
  // A version-1 file is one stream, however long its text; frames come as long as there is text.
  done_ = header.tree == HzTreeKind::Framed && remaining_ == 0;
}

HzFrameWalk::HzFrameWalk(HzInput* input, const HzHeader& header)
    : input_(input), header_(header), remaining_(header.length) {
  done_ = header.tree == HzTreeKind::Framed && remaining_ == 0;
}

// For frames, nextHeader stops at the streams and skip passes them. A failed skip sets done_
// again, as the next frame's place is then unknown.
Failure HzFrameWalk::next(HzFrameRecord* record) {
  if (header_.tree == HzTreeKind::Framed) {
    HUFF_FORWARD_IF_FAILED(nextHeader(record));
    if (Failure skipped = input_->skip(record->streamBytes); skipped.failed()) {
      done_ = true;
      return skipped;
    }
    return {};
  }
  *record = HzFrameRecord{};
  record->number = ++number_;
  // Version 1: the stream is the rest of the file.
  done_ = true;
  record->kind = header_.tree == HzTreeKind::Builtin ? HzFrameKind::Builtin : HzFrameKind::Own;
  record->textBytes = header_.length;
  // A named tree is not in the file: its lengths are left unknown (0).
  if (header_.tree != HzTreeKind::Named) {
    arrayTree tree;
    if (Failure loaded = hzTreeOf(header_, &tree); loaded.failed()) return loaded;
    record->lengths = codeLengthsOfTree(tree);
  }
  // The rest of the input is the stream with its trailer byte, so this holds for a version-1
  // member only when nothing follows it.
  if (const std::optional<std::uint64_t> rest = input_->left()) {
    record->streamBytes = *rest;
  } else {
    std::array<std::uint8_t, 1 << 16> scratch;
    for (std::size_t got = scratch.size(); got == scratch.size();) {
      HUFF_FORWARD_IF_FAILED(input_->readSome(scratch.data(), scratch.size(), &got));
      record->streamBytes += got;
    }
  }
  // Even the empty text has its trailer byte, so a stream of no bytes was cut off.
  if (record->streamBytes == 0) return Failure{Failed::CutShort};
  return {};
}

// Leaves the input at the frame's first stream byte; a caller other than next must pass
// record->streamBytes before asking for another header.
Failure HzFrameWalk::nextHeader(HzFrameRecord* record) {
  *record = HzFrameRecord{};
  record->number = ++number_;
  done_ = true;  // until this frame is sound
  headerRead_ = 0;
  const auto nextByte = [this](std::uint8_t* byte) { return read(byte, 1); };
  std::uint8_t kind = 0;
  std::uint64_t v2StreamBytes = 0;
  HUFF_FORWARD_IF_FAILED(read(&kind, 1));
  HUFF_FORWARD_IF_FAILED(hzGetVarint(nextByte, number_, &record->textBytes));
  if (header_.version == HZ_VERSION_CONTEXT) return nextContextHeader(kind, record);
  if (header_.version == HZ_VERSION_STREAMS) {
    for (std::uint64_t& bits : record->streamBits) HUFF_FORWARD_IF_FAILED(hzGetVarint(nextByte, number_, &bits));
  } else {
    HUFF_FORWARD_IF_FAILED(hzGetVarint(nextByte, number_, &v2StreamBytes));
  }
  // Must come before remaining_ is lowered below, as the frame's length is held against it here.
  HUFF_FORWARD_IF_FAILED(hzCheckFrameSizes(header_.version, remaining_, v2StreamBytes, record));
  switch (kind) {
    case static_cast<std::uint8_t>(HzFrameKind::Builtin):
      lengths_ = hzBuiltinLengths();
      break;
    case static_cast<std::uint8_t>(HzFrameKind::Own): {
      std::vector<std::uint8_t> stored(HZ_LENGTHS_HEAD_BYTES);
      HUFF_FORWARD_IF_FAILED(read(stored.data(), stored.size()));
      // The head tells how many bytes follow it, so the stored lengths are read in two steps and
      // nothing of the stream is taken with them.
      stored.resize(stored.size() + hzLengthsRestBytes(std::span(stored).first<HZ_LENGTHS_HEAD_BYTES>()));
      HUFF_FORWARD_IF_FAILED(read(stored.data() + HZ_LENGTHS_HEAD_BYTES, stored.size() - HZ_LENGTHS_HEAD_BYTES));
      // hzGetLengths is not told which frame it reads for, so the code and number are put in here
      // and its refusal is kept.
      if (Failure got = hzGetLengths(stored, &lengths_); got.failed()) {
        got.code = Failed::Frame;
        got.frame = number_;
        return got;
      }
      break;
    }
    case static_cast<std::uint8_t>(HzFrameKind::Previous):
      // lengths_ lasts from call to call and Builtin sets it as well, so only the first frame has
      // nothing before it to use again.
      if (number_ == 1) return frameFault(number_, Refusal::FrameNoTreeBefore);
      break;
    default:
      return frameFault(number_, Refusal::FrameTreeKind);
  }
  record->kind = static_cast<HzFrameKind>(kind);
  record->headerBytes = headerRead_;
  record->lengths = lengths_;
  remaining_ -= record->textBytes;
  done_ = remaining_ == 0;
  return {};
}

// A version-4 frame after its kind and length (see frame.h).
Failure HzFrameWalk::nextContextHeader(std::uint8_t kind, HzFrameRecord* record) {
  const std::uint64_t length = record->textBytes;
  if (length == 0 || length > HZ_FRAME_LIMIT) return frameFault(number_, Refusal::FrameLength);
  if (length > remaining_) return Failure{Failed::LengthMismatch};
  switch (kind) {
    case static_cast<std::uint8_t>(HzFrameKind::Own): {
      // A model says its own size as it is read: what is read past it is
      // given back for the counts and streams that follow.  Most models
      // take a few hundred bytes: a first reading of HZ_MODEL_MOST_BYTES,
      // and the longest there can be only where that was short.
      std::vector<std::uint8_t> stored(static_cast<std::size_t>(HZ_MODEL_LIMIT));
      std::size_t got = 0;
      auto model = std::make_shared<ContextModel>();
      std::size_t used = 0;
      HUFF_FORWARD_IF_FAILED(input_->readSome(stored.data(), HZ_MODEL_MOST_BYTES, &got));
      Failure read = contextGetModel(std::span(stored).first(got), model.get(), &used);
      // Reading on helps only if the model ran out of bytes and the first reading was full; a
      // shorter one already met the input's end.
      if (read.failed() && read.refusal == Refusal::LengthsCutShort && got == HZ_MODEL_MOST_BYTES) {
        std::size_t more = 0;
        HUFF_FORWARD_IF_FAILED(input_->readSome(stored.data() + got, stored.size() - got, &more));
        got += more;
        read = contextGetModel(std::span(stored).first(got), model.get(), &used);
      }
      if (read.failed()) {
        input_->giveBack(std::span(stored).first(got));
        // Running out before the longest size a model can have means the input ended; any other
        // failure is a fault of the model itself.
        if (read.refusal == Refusal::LengthsCutShort && got < stored.size()) return Failure{Failed::CutShort};
        return frameFault(number_, Refusal::FrameModel);
      }
      // If 4096 bytes were read and the model used 300, the other 3796 go back. readSome bypasses
      // the walk's own read, so the 300 are added to headerRead_ by hand.
      input_->giveBack(std::span(stored).subspan(used, got - used));
      headerRead_ += used;
      // A new model takes the old one's place and the old is not altered, so records of earlier
      // frames keep the model they share.
      model_ = std::move(model);
      modelLongest_ = contextLongestCode(*model_);
      break;
    }
    case static_cast<std::uint8_t>(HzFrameKind::Previous):
      if (!model_) return frameFault(number_, Refusal::FrameNoModelBefore);
      break;
    case static_cast<std::uint8_t>(HzFrameKind::Stored):
      // A stored frame ends the model's reach: a Previous right after it is refused, and the next
      // coded frame must bring its own.
      model_.reset();
      break;
    default:
      return frameFault(number_, Refusal::FrameTreeKind);
  }
  record->kind = static_cast<HzFrameKind>(kind);
  record->context = true;
  if (record->kind == HzFrameKind::Stored) {
    record->streamBytes = length;
  } else {
    std::array<std::uint8_t, 32> counts{};
    // The size of the counts depends on the model's longest code, so the model has to be settled
    // before they can be read.
    const std::size_t countsBytes = hzContextCountsBytes(length, modelLongest_);
    HUFF_FORWARD_IF_FAILED(read(counts.data(), countsBytes));
    HUFF_FORWARD_IF_FAILED(hzGetContextCounts(std::span(counts).first(countsBytes), length, modelLongest_, number_,
                                              &record->contextBits));
    record->model = model_;
    record->streamBytes = contextStreamBytes(record->contextBits);
  }
  record->headerBytes = headerRead_;
  remaining_ -= length;
  done_ = remaining_ == 0;
  return {};
}

// Adds to headerRead_ even when the read fails, which does no harm: headerBytes is set from it
// only once the whole header is read.
Failure HzFrameWalk::read(std::uint8_t* into, std::size_t count) {
  headerRead_ += count;
  return input_->read(into, count);
}

}  // namespace huff
