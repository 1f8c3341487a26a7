// Expansion with checks (see expand.h): one path for every version.
//
// The packed bytes come in through one HzInput for the whole file, so that a
// member begins exactly where the one before ended.  The text goes out
// through a write-behind BlockWriter (writes of at most about a megabyte,
// which the page cache takes best), and a member's room is reserved on the
// disk first where its length is known and the output is the caller's own.
//
// Files of frames are expanded a batch of frames at a time: the main thread
// reads the batch's frame headers and streams, the crew decodes each frame
// straight into its place in the writer's block and takes its CRC-32, and
// the checksums are joined in order (crc32Combine), so no byte of text passes
// through the main thread.  Each of the crew's decoders is set up only for a
// tree or model other than the one it holds: frames that take the one
// before, or the built-in tree again, reuse it.  A stored frame's text is
// copied where it goes.  Version 4's CRC-32 follows the frames.  A batch grows with the threads, not with
// the file, and the bytes are the same whatever the number of threads.
//
// A version-1 member is one stream with no size of its own: it is decoded
// until its text has the header's length, and then its trailer byte must say
// how many bits of the last data byte were used; the bytes read past it are
// given back to the input for what follows.  Its empty text packs into the
// trailer alone, the single byte EMPTY_STREAM_BYTE.
#include "hz/expand.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "codec/fastdecode.h"
#include "codec/interleave.h"
#include "codec/mytree.h"
#include "context/contextdecode.h"
#include "common/rawbuffer.h"
#include "common/workcrew.h"
#include "files/blockwriter.h"
#include "files/packedstream.h"
#include "hz/crc32.h"
#include "hz/batches.h"
#include "hz/input.h"
#include "values/valuelayout.h"

namespace huff {

namespace {

// A batch of frames (hz/batches.h) fills one of the writer's two blocks,
// which have room for a batch and a frame of the largest that huffz writes.
// A frame that would not fit waits for the next batch, and one larger than a
// block (which huffz does not write) is decoded into a buffer of its own and
// copied.
//
// The least text of a batch for which the crew is started.
constexpr std::uint64_t CREW_TEXT = std::uint64_t{1} << 18;
// Zero bytes after a stream, for the decoders' reach past its end.
constexpr std::size_t STREAM_PAD = HZ_STREAM_PAD;
// The packed bytes of a version-1 stream read at a time, and the text handed
// to the writer at a time.
constexpr std::size_t STREAM_BLOCK = std::size_t{1} << 20;
constexpr std::size_t TEXT_PIECE = std::size_t{1} << 20;
// Where a version-1 stream goes on past the bytes read so far, codes are
// decoded only where every byte they may look at has been read.
constexpr std::size_t STREAM_KEEP = STREAM_PAD;
// The longest code of a tree of 256 leaves, 255 bits, takes 32 bytes.
constexpr std::size_t MAX_CODE_BYTES = 32;
// Streams from anything but a regular file are taken in pieces of this
// much, and the room for them grows only as their bytes arrive.
constexpr std::size_t STREAM_PIECE = std::size_t{1} << 20;

// The writer's blocks: room for a batch and a frame of the largest that
// huffz writes, or less for a small file, whose packed bytes can make no
// more text than 8 bytes each (every code takes a bit).
std::size_t blockBytesFor(const HzInput& input, const HzBatchLimits& limits) {
  constexpr std::uint64_t SMALLEST = std::uint64_t{1} << 16;
  std::uint64_t bytes = limits.bytes + HZ_FRAME_BYTES;
  if (const std::optional<std::uint64_t> left = input.left(); left && *left < bytes / 8) {
    bytes = std::max(SMALLEST, 8 * *left + 8);
  }
  return static_cast<std::size_t>(bytes);
}

Failure frameFault(std::uint64_t number, Refusal why) {
  return Failure{.code = Failed::Frame, .refusal = why, .frame = number};
}

// Decodes a stream that ends at stopBit (the bytes past it zero, STREAM_PAD
// of them at least) into exactly text: true when it gives exactly text's
// bytes and ends exactly at stopBit.
bool decodeExactly(const FastDecoder* decoder, const std::uint8_t* stream, std::uint64_t stopBit,
                   std::span<std::uint8_t> text) {
  std::uint64_t bit = 0;
  std::size_t done = 0;
  while (text.size() - done >= FAST_DECODE_MIN_ROOM && bit < stopBit) {
    const FastDecodeResult step = fastDecode(decoder, stream, bit, stopBit, text.subspan(done));
    if (step.produced == 0) break;
    done += step.produced;
    bit = step.endBit;
  }
  while (done < text.size() && bit < stopBit) text[done++] = fastDecodeOne(decoder, stream, &bit);
  return done == text.size() && bit == stopBit;
}

// The tree or model a frame is coded with, told apart from others by its
// number: a frame that takes the one before has the number of that one.
struct FrameTree {
  std::uint64_t id = 0;
  bool builtin = true;
  CodeLengths lengths{};
  std::shared_ptr<const ContextModel> model;  // version 4
};

// A frame read in: its stream, and where its text goes in the batch's room.
struct FrameRead {
  std::size_t tree = 0;  // in the batch's trees
  RawBuffer stream;      // data bytes, then zeros in place of the trailer and STREAM_PAD more
  std::uint64_t stopBit = 0;
  bool interleaved = false;  // streamBits and streamBytes in place of stopBit
  std::array<std::uint64_t, HZ_FRAME_STREAMS> streamBits{};
  bool context = false;  // version 4: contextBits and streamBytes in place of stopBit
  bool stored = false;   // version 4: its stream is its text
  ContextBits contextBits{};
  std::size_t streamBytes = 0;
  std::uint64_t length = 0;
  std::size_t textAt = 0;
  bool takeCrc = true;  // of its text; values take theirs once made back
  std::uint32_t crc = 0;
  bool ok = false;
  // Values: a frame whose contexts are the plane above reads them where the
  // frames before it were staged, besideBytes from besideAt (the rest, the
  // tail's, are 0), and is decoded in a round after the frames of its batch
  // that stage them.
  bool beside = false;
  std::size_t besideAt = 0;  // in the staging room
  std::size_t besideBytes = 0;
  unsigned round = 0;
};

// A thread's decoder and the tree it was last set up for (0: none yet).  Not
// zeroed when made (the tables are kilobytes).
struct FrameDecoder {
  FrameDecoder() {}  // NOLINT(modernize-use-equals-default): = default would zero the tables
  FastDecoder decoder;
  ContextDecoder context;
  RawBuffer text;  // a context frame's text, decoded here before it goes into the writer's block
  RawBuffer beside;  // the plane above a frame that holds the tail too, with the tail's 0 contexts
  std::uint64_t tree = 0;
};

// Sets the thread's decoder up for the frame's tree or model, where it
// holds another: false for lengths that make no decoder.
bool setUp(const FrameRead& frame, const FrameTree& tree, FrameDecoder* scratch) {
  if (scratch->tree == tree.id || frame.stored) return true;
  scratch->tree = 0;
  if (frame.context) {
    contextDecoderInit(&scratch->context, *tree.model, static_cast<std::size_t>(frame.length));
  } else if (tree.builtin) {
    fastDecoderInit(&scratch->decoder, &mytree_data);
  } else if (!fastDecoderInitLengths(&scratch->decoder, tree.lengths)) {
    return false;
  }
  scratch->tree = tree.id;
  return true;
}

// The contexts of a frame from the plane above: where they are staged, or
// with the tail's 0 contexts after them in the thread's room.
std::span<const std::uint8_t> besideOf(const FrameRead& frame, const std::uint8_t* staged, FrameDecoder* scratch) {
  if (!frame.beside) return {};
  const std::size_t length = static_cast<std::size_t>(frame.length);
  const std::span<const std::uint8_t> above(staged + frame.besideAt, frame.besideBytes);
  if (frame.besideBytes == length) return above;
  scratch->beside.resize(length);
  std::copy(above.begin(), above.end(), scratch->beside.data());
  std::fill(scratch->beside.data() + frame.besideBytes, scratch->beside.data() + length, std::uint8_t{0});
  return scratch->beside.span().first(length);
}

// ownRoom: the frame is decoded on the thread that hands the blocks to the
// writer's thread (one thread decodes), whose copy of a block its stores
// would otherwise wait on.  staged: the staging room of values, which the
// contexts from the plane above are read from.
void decodeFrame(FrameRead* frame, const FrameTree& tree, std::uint8_t* texts, const std::uint8_t* staged,
                 FrameDecoder* scratch, bool ownRoom) {
  frame->ok = false;
  if (!setUp(*frame, tree, scratch)) return;
  const std::span<std::uint8_t> text(texts + frame->textAt, static_cast<std::size_t>(frame->length));
  const std::span<const std::uint8_t> beside = besideOf(*frame, staged, scratch);
  bool decoded = true;
  if (frame->stored) {
    std::copy_n(frame->stream.data(), text.size(), text.data());
  } else if (frame->context && ownRoom) {
    // Into the thread's own room first: the lanes' many small stores wait on
    // no other core's copy of the writer's block, which a copy then fills.
    const std::span<const std::uint8_t> streams(frame->stream.data(), frame->streamBytes + STREAM_PAD);
    scratch->text.resize(text.size());
    decoded = contextDecode(&scratch->context, streams, frame->contextBits, scratch->text.span(), beside);
    std::copy_n(scratch->text.data(), text.size(), text.data());
  } else if (frame->context) {
    const std::span<const std::uint8_t> streams(frame->stream.data(), frame->streamBytes + STREAM_PAD);
    decoded = contextDecode(&scratch->context, streams, frame->contextBits, text, beside);
  } else if (frame->interleaved) {
    decoded = interleavedDecode<HZ_FRAME_STREAMS>(&scratch->decoder, frame->stream.span(), frame->streamBits, text);
  } else {
    decoded = decodeExactly(&scratch->decoder, frame->stream.data(), frame->stopBit, text);
  }
  if (!decoded) return;
  if (frame->takeCrc) frame->crc = crc32Update(0, text);
  frame->ok = true;
}

// Where the text goes: the writer's blocks (a file's, or the output's own
// memory), or for a run that only checks, a buffer of the same use.
class TextSink {
 public:
  TextSink(const OutputTarget* target, std::size_t blockSize) {
    if (target != nullptr) {
      writer_ = std::make_unique<BlockWriter>(*target, blockSize);
    } else {
      scratch_.resize(blockSize);
    }
  }

  // Room for bytes (at most the block size), at the start of a block unless
  // what is in the block is fewer than keep bytes; or, where least is given,
  // at least least bytes of it (a fixed memory near its end).  Write with
  // ENOSPC for a fixed memory that has less.
  Failure room(std::size_t bytes, std::size_t keep, std::span<std::uint8_t>* into, std::size_t least = 0) {
    if (writer_ == nullptr) {
      *into = scratch_.span();
      return {};
    }
    // Memory is written in place, so a block is never worth handing on for
    // its own sake.
    const bool written = writer_->inMemory()
                             ? writer_->flushWhenBelow(least > 0 ? least : bytes)
                             : (writer_->filled() < keep && writer_->room().size() >= bytes) || writer_->flush();
    if (!written) return Failure{Failed::Write, errno};
    *into = writer_->room();
    return {};
  }
  void taken(std::size_t bytes) {
    if (writer_ != nullptr) writer_->taken(bytes);
  }
  Failure put(std::span<const std::uint8_t> bytes) {
    if (writer_ != nullptr && !putBytes(writer_.get(), bytes)) return Failure{Failed::Write, errno};
    return {};
  }
  Failure finish() {
    if (writer_ != nullptr && !writer_->finish()) return Failure{Failed::Write, errno};
    return {};
  }

 private:
  std::unique_ptr<BlockWriter> writer_;
  RawBuffer scratch_;
};

class Expander {
 public:
  Expander(HzInput* input, const OutputTarget* text, const HzExpandOptions& options)
      : input_(input), text_(text != nullptr ? text->file : nullptr), options_(options),
        threads_(options.crew != nullptr ? options.crew->threads() : crewThreads(options.threads)),
        limits_(hzExpandBatchLimits(threads_)),
        blockBytes_(blockBytesFor(*input, limits_)), sink_(text, blockBytes_) {
    if (text_ != nullptr) {
      const off_t at = ftello(text_);
      outputAt_ = at >= 0 ? static_cast<std::uint64_t>(at) : 0;
    }
  }

  Failure member(const HzHeader& header) {
    reserve(header);
    const Failure expanded = header.tree == HzTreeKind::Framed ? frames(header) : stream(header);
    codecProgressReport(options_.progress, input_->taken());
    outputAt_ += header.length;
    return expanded;
  }

  Failure finish() { return sink_.finish(); }

 private:
  // The member's room on the disk, so that the file's blocks are found once,
  // not as each write extends it.  Only for a length that the packed bytes
  // left can hold (a byte takes one bit at least): a damaged header does not
  // make it ask the disk for more.  A file system that cannot is written as
  // any other.
  void reserve(const HzHeader& header) {
    if (!options_.preallocate || text_ == nullptr || header.length == 0) return;
    const std::optional<std::uint64_t> left = input_->left();
    if (!left || header.length / 8 > *left) return;
    (void)fallocate(fileno(text_), 0, static_cast<off_t>(outputAt_), static_cast<off_t>(header.length));
  }

  // Values are decoded into a staging room, the text as the frames code it,
  // and made back a whole block at a time into the writer's (hz/values.h).
  Failure frames(const HzHeader& header) {
    HzFrameWalk walk(input_, header);
    number_ = 0;
    std::uint32_t crc = 0;
    const bool values = !header.values.empty();
    const ValueLayout layout = values ? valuesLayoutOf(header.values) : ValueLayout{};
    staged_ = 0;
    stagedAt_ = 0;
    std::vector<FrameTree> trees;  // of the batch
    std::optional<HzFrameRecord> waiting;  // read, and of the next batch
    while (waiting || !walk.done()) {
      std::size_t count = 0;
      std::uint64_t textBytes = 0;
      const std::uint64_t firstNumber = number_ + 1;
      trees.clear();
      while (count < limits_.frames && textBytes < limits_.bytes && (waiting || !walk.done())) {
        HzFrameRecord record;
        if (waiting) {
          record = *waiting;
          waiting.reset();
        } else {
          HUFF_FORWARD_IF_FAILED(walk.nextHeader(&record));
        }
        if (count > 0 && textBytes + record.textBytes > blockBytes_) {
          waiting = record;
          break;
        }
        if (frames_.size() == count) frames_.emplace_back();
        FrameRead& frame = frames_[count++];
        HUFF_FORWARD_IF_FAILED(readFrame(record, &frame, &trees));
        frame.textAt = static_cast<std::size_t>(textBytes);
        frame.takeCrc = !values;
        HUFF_FORWARD_IF_FAILED(placeBeside(record, layout, count - 1));
        textBytes += frame.length;
      }
      frames_.resize(count);  // no stream kept from an earlier, larger batch
      const bool oversized = !values && textBytes > blockBytes_;
      std::span<std::uint8_t> room;
      if (values) {
        staging_.resizeKeeping(staged_ + static_cast<std::size_t>(textBytes), staged_);
        room = staging_.span().subspan(staged_);
      } else if (oversized) {
        oversized_.resize(static_cast<std::size_t>(textBytes));
        room = oversized_.span();
      } else {
        // Batches of small members share a block: it goes to the writer once
        // it holds a piece's worth, not once for each member.
        HUFF_FORWARD_IF_FAILED(sink_.room(static_cast<std::size_t>(textBytes), TEXT_PIECE, &room));
      }
      decodeBatch(trees, room.data(), staging_.data(), textBytes);
      for (std::size_t k = 0; k < count; ++k) {
        const FrameRead& frame = frames_[k];
        if (!frame.ok) return frameFault(firstNumber + k, Refusal::FrameExpandsShort);
        if (!values) crc = crc32Combine(crc, frame.crc, frame.length);
      }
      if (values) {
        staged_ += static_cast<std::size_t>(textBytes);
        HUFF_FORWARD_IF_FAILED(unstage(layout, &crc));
      } else if (oversized) {
        HUFF_FORWARD_IF_FAILED(sink_.put(oversized_.span()));
        oversized_.resize(0);
      } else {
        sink_.taken(static_cast<std::size_t>(textBytes));
      }
      codecProgressReport(options_.progress, input_->taken());
    }
    // The frames' lengths add up to the header's, which the segments cover:
    // the last block is in.
    if (staged_ != 0) return Failure{Failed::LengthMismatch};
    HzHeader trailed = header;
    HUFF_FORWARD_IF_FAILED(hzReadTrailer(input_, &trailed));
    if (crc != trailed.crc) return Failure{Failed::CrcMismatch};
    return {};
  }

  // The staged text made back into the writer's room as far as its blocks
  // are whole, each block (or stretch of bytes as they are) on a thread of
  // the crew with its CRC-32, joined in order into crc; what is left of a
  // block waits at the start of the staging room for the rest of it.
  Failure unstage(const ValueLayout& layout, std::uint32_t* crc) {
    struct Piece {
      std::size_t at = 0;  // in the room, and from done in the staging room
      std::size_t bytes = 0;
      std::uint32_t crc = 0;
    };
    std::size_t done = 0;
    while (done < staged_) {
      std::span<std::uint8_t> room;
      HUFF_FORWARD_IF_FAILED(sink_.room(std::min(staged_ - done, blockBytes_), 0, &room));
      std::vector<Piece> pieces;
      std::size_t fit = 0;
      while (done + fit < staged_) {
        const std::uint64_t at = stagedAt_ + done + fit;
        const ValueBlock block = valuesBlockAt(layout, at);
        const std::size_t from = static_cast<std::size_t>(at - block.start);
        const std::size_t left = staged_ - done - fit;
        std::size_t bytes = block.bytes - from;
        if (valueTransformNone(block.transform)) {
          bytes = std::min({bytes, left, room.size() - fit});
        } else if (from != 0 || bytes > left) {
          break;  // a block not all here yet
        } else if (bytes > room.size() - fit) {
          if (fit == 0) return Failure{Failed::Write, ENOSPC};  // a fixed memory too small for it
          break;
        }
        if (bytes == 0) break;
        pieces.push_back(Piece{fit, bytes});
        fit += bytes;
      }
      if (fit == 0) break;
      const std::span<const std::uint8_t> staged = staging_.span().subspan(done, fit);
      const auto makeBack = [&](std::size_t k) {
        Piece& piece = pieces[k];
        const std::span<std::uint8_t> text = room.subspan(piece.at, piece.bytes);
        valuesUntransform(layout, stagedAt_ + done + piece.at, staged.subspan(piece.at, piece.bytes), text);
        piece.crc = crc32Update(0, text);
      };
      if (crew_ != nullptr && pieces.size() > 1) {
        crew_->run(pieces.size(), makeBack);
      } else {
        for (std::size_t k = 0; k < pieces.size(); ++k) makeBack(k);
      }
      for (const Piece& piece : pieces) *crc = crc32Combine(*crc, piece.crc, piece.bytes);
      sink_.taken(fit);
      done += fit;
    }
    std::memmove(staging_.data(), staging_.data() + done, staged_ - done);
    staged_ -= done;
    stagedAt_ += done;
    return {};
  }

  // Where frame k of the batch, of values, finds its contexts when they are
  // the plane above (the walk has seen that it lies past plane 0 of a
  // block): in the staging room, where the block is staged from its start
  // on, and the round it is decoded in, after those of the batch's frames
  // that stage them (frames before it, as the plane above comes first).
  Failure placeBeside(const HzFrameRecord& record, const ValueLayout& layout, std::size_t k) {
    FrameRead& frame = frames_[k];
    frame.beside = frame.context && record.model && record.model->source == ContextSource::Beside &&
                   record.model->trees.size() > 1;
    frame.round = 0;
    if (!frame.beside) return {};
    const std::uint64_t at = stagedAt_ + staged_ + frame.textAt;
    const ValueBlock block = valuesBlockAt(layout, at);
    const std::size_t from = static_cast<std::size_t>(at - block.start);
    const ValuePlaneAbove above =
        valuesPlaneAbove(block.transform, block.bytes, from, static_cast<std::size_t>(frame.length));
    if (!above.found || block.start + above.from < stagedAt_) return frameFault(record.number, Refusal::FrameNoPlaneAbove);
    frame.besideAt = static_cast<std::size_t>(block.start + above.from - stagedAt_);
    frame.besideBytes = above.bytes;
    const std::size_t aboveEnd = frame.besideAt + frame.besideBytes;
    for (std::size_t j = k; j-- > 0;) {
      const std::size_t start = staged_ + frames_[j].textAt;
      if (start + frames_[j].length <= frame.besideAt) break;
      if (start < aboveEnd) frame.round = std::max(frame.round, frames_[j].round + 1);
    }
    return {};
  }

  // The crew starts with the first batch of two frames or more and enough
  // text to pay for starting it, and each of its threads takes the next frame
  // of the batch until none is left, round after round: a frame whose
  // contexts are the plane above waits for the round that decodes it.
  void decodeBatch(const std::vector<FrameTree>& trees, std::uint8_t* texts, const std::uint8_t* staged,
                   std::uint64_t textBytes) {
    if (decoders_.empty()) decoders_.resize(1);
    if (frames_.size() >= 2 && textBytes >= CREW_TEXT && crew_ == nullptr && threads_ > 1) {
      if (options_.crew != nullptr) {
        crew_ = options_.crew;
      } else {
        ownCrew_ = std::make_unique<WorkCrew>(threads_);
        crew_ = ownCrew_.get();
      }
      decoders_.resize(crew_->threads());
    }
    if (crew_ == nullptr || frames_.size() < 2) {
      for (FrameRead& frame : frames_) decodeFrame(&frame, trees[frame.tree], texts, staged, &decoders_[0], true);
      return;
    }
    unsigned rounds = 1;
    for (const FrameRead& frame : frames_) rounds = std::max(rounds, frame.round + 1);
    for (unsigned round = 0; round < rounds; ++round) {
      inRound_.clear();
      for (std::size_t k = 0; k < frames_.size(); ++k) {
        if (frames_[k].round == round) inRound_.push_back(k);
      }
      std::atomic<std::size_t> next{0};
      crew_->run(crew_->threads(), [&](std::size_t worker) {
        for (std::size_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < inRound_.size();) {
          FrameRead& frame = frames_[inRound_[j]];
          decodeFrame(&frame, trees[frame.tree], texts, staged, &decoders_[worker], false);
        }
      });
    }
  }

  // The next frame's header, tree and stream.  Nothing a frame header
  // announces is allocated before its bytes can be there: a stream's room is
  // at most what is left of a regular file, and grows with the bytes that
  // came from anything else; its text's room is the writer's, made once.
  Failure readFrame(const HzFrameRecord& record, FrameRead* frame, std::vector<FrameTree>* trees) {
    number_ = record.number;
    if (record.kind == HzFrameKind::Builtin || record.kind == HzFrameKind::Own) {
      current_.id = ++treeCount_;
      current_.builtin = record.kind == HzFrameKind::Builtin;
      current_.lengths = record.lengths;
      current_.model = record.model;
      trees->push_back(current_);
    } else if (trees->empty()) {
      trees->push_back(current_);
    }
    frame->tree = trees->size() - 1;
    const std::size_t streamBytes = static_cast<std::size_t>(record.streamBytes);
    HUFF_FORWARD_IF_FAILED(readStream(&frame->stream, streamBytes));
    std::uint8_t* stream = frame->stream.data();
    frame->length = record.textBytes;
    frame->interleaved = record.interleaved;
    frame->context = record.context && record.kind != HzFrameKind::Stored;
    frame->stored = record.kind == HzFrameKind::Stored;
    if (record.context) {
      frame->contextBits = record.contextBits;
      frame->streamBytes = streamBytes;
      std::fill(stream + streamBytes, stream + streamBytes + STREAM_PAD, std::uint8_t{0});
      return {};
    }
    if (record.interleaved) {
      frame->streamBits = record.streamBits;
      frame->streamBytes = streamBytes;
      std::fill(stream + streamBytes, stream + streamBytes + STREAM_PAD, std::uint8_t{0});
      return {};
    }
    const std::uint8_t trailer = stream[streamBytes - 1];
    if (!packedTrailerSound(trailer)) return frameFault(record.number, Refusal::FrameLastByte);
    std::fill(stream + streamBytes - 1, stream + streamBytes + STREAM_PAD, std::uint8_t{0});
    frame->stopBit = packedSoundBits(streamBytes, trailer);
    return {};
  }

  // bytes of stream into a buffer of that much and STREAM_PAD more.
  Failure readStream(RawBuffer* into, std::size_t bytes) {
    std::size_t room = bytes;
    if (const std::optional<std::uint64_t> left = input_->left()) {
      room = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, std::max<std::uint64_t>(*left, 1)));
    } else {
      room = std::min(bytes, STREAM_PIECE);
    }
    for (std::size_t done = 0;;) {
      into->resizeKeeping(room + STREAM_PAD, done);
      HUFF_FORWARD_IF_FAILED(input_->read(into->data() + done, room - done));
      done = room;
      if (done == bytes) return {};
      // A regular file that grew, or a pipe that goes on: more room as the bytes come.
      room = bytes - done > done ? 2 * done : bytes;
    }
  }

  Failure stream(const HzHeader& header) {
    arrayTree tree;
    HUFF_FORWARD_IF_FAILED(hzTreeOf(header, &tree));
    if (header.length == 0) return emptyStream(header);
    if (single_ == nullptr) single_ = std::make_unique<FastDecoder>();
    fastDecoderInit(single_.get(), &tree);
    // A small file is read in one block of its size, and a short text in a
    // block of what its stream can take at most (a code takes at most 32
    // bytes): what is read past the stream is given back for the next member,
    // and a file of many small members must not give back most of itself
    // for each.
    std::size_t block = STREAM_BLOCK;
    if (header.length < STREAM_BLOCK / MAX_CODE_BYTES) {
      block = std::max(static_cast<std::size_t>(header.length) * MAX_CODE_BYTES + STREAM_KEEP, 2 * STREAM_KEEP);
    }
    if (const std::optional<std::uint64_t> left = input_->left(); left && *left < block) {
      block = std::max<std::size_t>(static_cast<std::size_t>(*left) + 1, 2 * STREAM_KEEP);
    }
    window_.resize(2 * block + STREAM_PAD);
    std::uint8_t* const bytes = window_.data();
    std::size_t held = 0;
    std::uint64_t streamBytes = 0;
    std::uint64_t bit = 0;
    std::uint64_t done = 0;
    std::uint32_t crc = 0;
    bool ended = false;
    while (done < header.length) {
      // All of the input was decoded, and its text is still short.
      if (ended) return Failure{streamBytes < 2 ? Failed::CutShort : Failed::LengthMismatch};
      const std::size_t spent = static_cast<std::size_t>(bit / 8);
      std::memmove(bytes, bytes + spent, held - spent);
      held -= spent;
      bit -= 8 * std::uint64_t{spent};
      std::size_t got = 0;
      HUFF_FORWARD_IF_FAILED(input_->readSome(bytes + held, block, &got));
      held += got;
      streamBytes += got;
      ended = got < block;
      if (ended) std::memset(bytes + held, 0, STREAM_PAD);
      codecProgressReport(options_.progress, input_->taken());
      // Where the input goes on, codes are decoded only where every byte
      // they may look at is in (a code takes at most 32 bytes, so bit stays
      // within what is held).
      const std::uint64_t stopBit = ended ? endOfData(bytes, held) : 8 * std::uint64_t{held - STREAM_KEEP};
      while (done < header.length && bit < stopBit) {
        std::span<std::uint8_t> room;
        HUFF_FORWARD_IF_FAILED(sink_.room(FAST_DECODE_MIN_ROOM, TEXT_PIECE, &room, 1));
        std::span<std::uint8_t> out = room.first(static_cast<std::size_t>(std::min<std::uint64_t>(
            std::min(room.size(), TEXT_PIECE), header.length - done)));
        std::size_t produced = 0;
        while (out.size() - produced >= FAST_DECODE_MIN_ROOM && bit < stopBit) {
          const FastDecodeResult step = fastDecode(single_.get(), bytes, bit, stopBit, out.subspan(produced));
          if (step.produced == 0) break;
          produced += step.produced;
          bit = step.endBit;
        }
        // The last bytes of the text, and of a room too small for fastDecode's steps.
        if (header.length - done - produced < FAST_DECODE_MIN_ROOM || out.size() - produced < FAST_DECODE_MIN_ROOM) {
          while (produced < out.size() && bit < stopBit) out[produced++] = fastDecodeOne(single_.get(), bytes, &bit);
        }
        crc = crc32Update(crc, out.first(produced));
        sink_.taken(produced);
        done += produced;
        if (produced == 0) break;
      }
    }
    // The trailer follows the byte of the last code's last bit, and says how
    // many of that byte's bits are data.
    const std::size_t last = static_cast<std::size_t>((bit - 1) / 8);
    if (last + 1 >= held || bytes[last + 1] != bit - 8 * std::uint64_t{last}) return Failure{Failed::LengthMismatch};
    input_->giveBack(std::span<const std::uint8_t>(bytes + last + 2, held - last - 2));
    if (crc != header.crc) return Failure{Failed::CrcMismatch};
    return {};
  }

  // Where the input ends, the stream ends too, as the trailer (its last byte)
  // says: the data bits of the last byte before it, all 8 for a trailer above.
  static std::uint64_t endOfData(const std::uint8_t* bytes, std::size_t held) {
    if (held < 2) return 0;
    return 8 * std::uint64_t{held - 2} + std::min<std::uint8_t>(bytes[held - 1], 8);
  }

  Failure emptyStream(const HzHeader& header) {
    std::uint8_t trailer = 0;
    std::size_t got = 0;
    HUFF_FORWARD_IF_FAILED(input_->readSome(&trailer, 1, &got));
    if (got == 0) return Failure{Failed::CutShort};
    if (trailer != EMPTY_STREAM_BYTE) return Failure{Failed::LengthMismatch};
    if (header.crc != 0) return Failure{Failed::CrcMismatch};  // the CRC-32 of nothing
    return {};
  }

  HzInput* input_;
  FileHandle text_;  // a file's, else null
  HzExpandOptions options_;
  unsigned threads_;
  HzBatchLimits limits_;
  std::size_t blockBytes_;
  WorkCrew* crew_ = nullptr;  // the caller's, or ownCrew_, once a batch pays for one
  std::unique_ptr<WorkCrew> ownCrew_;
  TextSink sink_;
  std::vector<FrameDecoder> decoders_;
  std::vector<FrameRead> frames_;  // the first of them are the batch
  std::vector<std::size_t> inRound_;  // of the batch's frames, those of the round being decoded
  FrameTree current_;              // the tree last named
  std::uint64_t treeCount_ = 0;
  std::uint64_t number_ = 0;       // of the frame last read
  std::unique_ptr<FastDecoder> single_;
  RawBuffer window_;
  RawBuffer oversized_;
  RawBuffer staging_;          // values: decoded, not yet made back
  std::size_t staged_ = 0;     // bytes in staging_
  std::uint64_t stagedAt_ = 0;  // where in the member's text they begin
  std::uint64_t outputAt_ = 0;
};

// The members of the file one after another: each is given to member with
// the input at its data, and the next is looked for where it ended.
// A member that names its tree is given namedTree when there is one.
// After each member, passed is told the bytes of the skippable members that
// follow it (0 where the walk stops there).
template <class Member, class Passed>
Failure eachMember(HzInput* input, const HzHeader& first, const arrayTree* namedTree, const Member& member,
                   const Passed& passed) {
  HzHeader header = first;
  for (std::uint64_t number = 1;; ++number) {
    if (namedTree != nullptr) HUFF_FORWARD_IF_FAILED(hzTakeNamedTree(&header, namedTree));
    HUFF_FORWARD_IF_FAILED(member(header, number));
    const std::uint64_t end = input->taken();
    bool another = false;
    if (const Failure atEnd = hzAtEnd(input, &another); atEnd.failed() || !another) {
      passed(0);
      return atEnd;
    }
    bool none = false;
    const Failure next = hzReadHeader(input, &header, true, &none);
    passed(next.failed() ? 0 : input->taken() - end - (none ? 0 : hzHeaderBytes(header)));
    if (next.failed() || none) return next;
  }
}

template <class Member>
Failure eachMember(HzInput* input, const HzHeader& first, const arrayTree* namedTree, const Member& member) {
  return eachMember(input, first, namedTree, member, [](std::uint64_t) {});
}

}  // namespace

Failure hzExpand(HzInput* input, const HzHeader& first, const OutputTarget* text, const HzExpandOptions& options,
                 HzExpandTotals* totals) {
  Expander expander(input, text, options);
  HzExpandTotals counted;
  const Failure outcome = eachMember(input, first, options.namedTree, [&](const HzHeader& header, std::uint64_t) {
    ++counted.members;
    // Members' lengths come from their headers: a damaged one may announce
    // nearly 2^64 bytes, and the sum stops at the largest length rather than
    // wrap round to a small one.
    counted.length = header.length > UINT64_MAX - counted.length ? UINT64_MAX : counted.length + header.length;
    return expander.member(header);
  });
  // A failed write of the output comes first: it may be what stopped the expansion.
  const Failure finished = expander.finish();
  if (totals != nullptr) *totals = counted;
  return finished.failed() ? finished : outcome;
}

Failure hzExpand(FileHandle packed, const HzHeader& first, FileHandle text, const HzExpandOptions& options,
                 HzExpandTotals* totals) {
  HzInput input(packed, hzHeaderBytes(first));
  const OutputTarget target(text);
  return hzExpand(&input, first, text != nullptr ? &target : nullptr, options, totals);
}

Failure hzWalkMembers(HzInput* input, const HzHeader& first, const std::function<void(const HzMember&)>& seen,
                      const arrayTree* namedTree, const HzFrameSeen& frameSeen) {
  Expander expander(input, nullptr, {});
  // A member is shown once the skippable members after it are passed over.
  HzMember pending;
  // Each member is shown as its header says it (a named tree named, and its
  // header as long as it is); the tree given is taken only to expand it.
  return eachMember(input, first, nullptr, [&](const HzHeader& header, std::uint64_t number) {
    HzMember member;
    member.number = number;
    member.header = header;
    HzHeader expandable = header;
    if (namedTree != nullptr && header.tree == HzTreeKind::Named) (void)hzTakeNamedTree(&expandable, namedTree);
    const std::uint64_t start = input->taken();
    if (header.tree == HzTreeKind::Framed) {
      HzFrameWalk walk(input, header);
      for (HzFrameRecord frame; !walk.done(); ++member.frames) {
        const std::uint64_t headerAt = input->taken();
        HUFF_FORWARD_IF_FAILED(walk.next(&frame));
        member.own += frame.kind == HzFrameKind::Own ? 1 : 0;
        member.previous += frame.kind == HzFrameKind::Previous ? 1 : 0;
        member.stored += frame.kind == HzFrameKind::Stored ? 1 : 0;
        member.above += frame.model && frame.model->source == ContextSource::Beside ? 1 : 0;
        if (frameSeen) frameSeen(frame, headerAt);
      }
      HUFF_FORWARD_IF_FAILED(hzReadTrailer(input, &member.header));
    } else if (const Failure expanded = expander.member(expandable); expanded.failed()) {
      // A stream that does not expand is taken to run to the end of the
      // file, as a file of one member is: it is listed as it claims to be.
      if (expanded.code == Failed::Read || expanded.code == Failed::OutOfMemory) return expanded;
      member.frames = 1;
      HUFF_FORWARD_IF_FAILED(input->skipToEnd());
    } else {
      member.frames = 1;
    }
    if (header.tree != HzTreeKind::Framed && header.tree != HzTreeKind::Builtin) member.own = 1;
    member.packedBytes = hzHeaderBytes(header) + input->taken() - start;
    member.at = start - hzHeaderBytes(header);
    pending = member;
    return Failure{};
  }, [&](std::uint64_t skippable) {
    pending.skippableBytes = skippable;
    seen(pending);
  });
}

}  // namespace huff
