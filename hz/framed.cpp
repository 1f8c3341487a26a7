// Version-2 files: frames coded and expanded side by side.
//
// Both directions go through the file a batch of frames at a time: its
// frames are coded on the run's crew, each into its place in the batch's
// buffers made beforehand, and the results are written out in order (when
// packing, by the block writer's thread, while the next batch is coded).  A
// batch grows with the number of threads, not with the file, and the bytes
// are the same whatever the number of threads.
//
// Packing follows the plan of the counting pass as far as that was kept (see
// scan.h) and plans the rest again, a window at a time, as it goes; the
// frames' threads read their text from the file at its offsets.
//
// Every frame is checked on its own as it expands: its stream must end
// exactly where its header says and give exactly its length.  The CRC-32 of
// the whole is checked at the end, as in version 1.
//
// Packing takes the CRC-32 of each frame's text on the thread that codes it,
// and the checksums joined in order must be the header's, taken on the
// counting pass: otherwise the text changed in between, and the file would
// not describe what it holds.
#include "hz/framed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "arraytree/treecheck.h"
#include "codec/fastdecode.h"
#include "codec/fastencode.h"
#include "codec/mytree.h"
#include "files/blockreader.h"
#include "files/blockwriter.h"
#include "hz/crc32.h"
#include "hz/lengths.h"
#include "hz/parallel.h"

namespace huff {

namespace {

// A batch is what the threads code between two starts: up to this much text
// in up to this many frames for each thread (frames are often small, a
// stretch of a few KB with a tree of its own), and at most the whole limits
// however many threads, so that a batch's memory grows with the threads, not
// with the file, and one thread holds a frame or two.
constexpr std::uint64_t BATCH_BYTES_PER_THREAD = HZ_FRAME_BYTES;
constexpr std::size_t BATCH_FRAMES_PER_THREAD = 32;
constexpr std::uint64_t BATCH_BYTES = std::uint64_t{32} << 20;
constexpr std::size_t BATCH_FRAMES = 512;
constexpr std::size_t STREAM_PAD = 64;  // zero bytes after a stream, for the decoder's reach
// The blocks in which the text is read when its windows are planned again.
constexpr std::size_t REPLAN_BLOCK = std::size_t{1} << 18;

struct BatchLimits {
  std::uint64_t bytes;
  std::size_t frames;
};

BatchLimits batchLimits(unsigned threads) {
  const unsigned count = std::max(threads, 1u);
  return BatchLimits{std::min(BATCH_BYTES, count * BATCH_BYTES_PER_THREAD),
                     std::min(BATCH_FRAMES, count * BATCH_FRAMES_PER_THREAD)};
}

// The most a stream of length bytes of text can take: every code 255 bits.
std::uint64_t streamLimit(std::uint64_t length) { return (length * 255 + 7) / 8 + 1; }

void putVarint(std::vector<std::uint8_t>* bytes, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) bytes->push_back(static_cast<std::uint8_t>(value | 0x80));
  bytes->push_back(static_cast<std::uint8_t>(value));
}

void canonicalOrBuiltin(const HzFrameTree& tree, arrayTree* into) {
  if (tree.builtin) {
    *into = mytree_data;
  } else {
    hzCanonicalTree(tree.lengths, into);
  }
}

void report(const CodecProgress* progress, std::uint64_t done) {
  if (progress != nullptr) progress->report(progress->context, done);
}

// A buffer whose bytes are not set when it grows, so that the pages of a
// frame's text or stream are first touched by the thread that fills them, not
// zeroed beforehand in the caller's.  Growing does not keep the contents,
// unless asked to keep the first bytes.  A buffer reused for something much
// smaller gives its room back, so that what stays allocated follows what is
// in use.
class RawBuffer {
 public:
  void resize(std::size_t size) { resizeKeeping(size, 0); }
  void resizeKeeping(std::size_t size, std::size_t keep) {
    if (size > capacity_ || size < capacity_ / 4) {
      auto made = std::make_unique_for_overwrite<std::uint8_t[]>(size);
      std::copy(data_.get(), data_.get() + std::min(keep, size), made.get());
      data_ = std::move(made);
      capacity_ = size;
    }
    size_ = size;
  }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::span<std::uint8_t> span() { return {data_.get(), size_}; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// ---- Packing ----

// A frame to code: its text's place and size, what its header says, and where
// its stream goes in the batch's room for streams.
struct FrameJob {
  std::size_t tree = 0;  // in the batch's trees
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t expected = 0;  // the planned stream bytes
  std::vector<std::uint8_t> header;
  std::span<std::uint8_t> stream;  // room for the planned stream and the encoder's margin
  std::uint32_t crc = 0;  // of the text coded, which is what the header must describe
  bool ok = false;
  int error = 0;  // of the read, else 0
};

// The encoder's margin past a planned stream.
constexpr std::size_t STREAM_MARGIN = FAST_ENCODE_MIN_ROOM + 16;

// A thread's own room: its text is read a chunk at a time, so that the text
// never takes more memory than that whatever the frames, and the chunk's
// pages are faulted in only once; and the tree of its frame with its coding
// tables.  Not zeroed when made (the tables are kilobytes): every field is
// set before it is read.
struct FrameCoder {
  FrameCoder() {}  // NOLINT(modernize-use-equals-default): = default would zero the tables
  RawBuffer chunk;
  arrayTree tree;
  FastEncoder encoder;
};

constexpr std::size_t READ_CHUNK = std::size_t{1} << 16;

// Reads all of into at offset: 0, the error, or -1 for a file that ended
// sooner (it changed).
int readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return -1;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

// Codes text into the job's stream; false when the text has a byte the tree
// does not code or gives more than the planned stream (it changed).
bool encodeText(FrameJob* job, FrameCoder* coder, FastBitWriter* writer, std::span<const std::uint8_t> text,
                std::size_t* produced) {
  job->crc = crc32Update(job->crc, text);
  const std::span<std::uint8_t> out = job->stream;
  std::size_t consumed = 0;
  while (consumed < text.size()) {
    const FastEncodeResult step = fastEncode(&coder->encoder, writer, text.subspan(consumed), out.subspan(*produced));
    consumed += step.consumed;
    *produced += step.produced;
    if (step.missing >= 0 || (step.consumed == 0 && step.produced == 0)) return false;
  }
  return true;
}

void encodeFrame(FrameJob* job, const HzFrameTree& tree, int fd, FrameCoder* coder) {
  job->ok = false;
  job->error = 0;
  job->crc = 0;
  canonicalOrBuiltin(tree, &coder->tree);
  fastEncoderInit(&coder->encoder, &coder->tree);
  FastBitWriter writer;
  std::size_t produced = 0;
  for (std::uint64_t at = 0; at < job->length;) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, job->length - at));
    const std::span<std::uint8_t> text = coder->chunk.span().first(take);
    if (const int error = readAt(fd, job->offset + at, text); error != 0) {
      job->error = error > 0 ? error : 0;
      return;
    }
    if (!encodeText(job, coder, &writer, text, &produced)) return;
    at += take;
  }
  produced += fastEncodeFinish(&writer, job->stream.data() + produced);
  job->ok = produced == job->expected;
}

void putFrameHeader(const HzFrame& frame, std::span<const std::uint8_t> storedLengths, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  bytes->push_back(static_cast<std::uint8_t>(frame.kind));
  putVarint(bytes, frame.length);
  putVarint(bytes, frame.packedBytes);
  bytes->insert(bytes->end(), storedLengths.begin(), storedLengths.end());
}

// Frames coded a batch at a time, in the order they are added: each batch is
// coded on the crew from the text file's descriptor into room of its own,
// and handed as it is (each frame's header and stream) to a writer that
// writes it behind, while the next batch is coded into the other room.  The
// tree of each frame is followed as the headers name them, so a frame that
// takes the tree before finds it whatever batch or window that tree came from.
class FramePacker {
 public:
  FramePacker(int fd, std::uint64_t start, BlockWriter* out, WorkCrew& crew, const CodecProgress* progress)
      : fd_(fd), next_(start), out_(out), progress_(progress), crew_(crew),
        limits_(packingLimits(crew.threads())), coders_(crew.threads()), builtin_{true, hzCodeLengths(mytree_data)} {
    for (FrameCoder& coder : coders_) coder.chunk.resize(READ_CHUNK);
  }

  Failure add(const HzFrame& frame, std::span<const std::uint8_t> storedLengths) {
    Batch& batch = batches_[filling_];
    if (batch.count > 0 && (batch.count == limits_.frames || batch.bytes + frame.length > limits_.bytes)) {
      HUFF_FORWARD_IF_FAILED(flush());
    }
    return addTo(&batches_[filling_], frame, storedLengths);
  }

  // Codes the frames added so far and hands them to the writer.
  Failure flush() {
    Batch& batch = batches_[filling_];
    if (batch.count == 0) return {};
    // One room for the batch's streams, so that what stays allocated between
    // batches is the most one batch took, not the most each place in a batch did.
    batch.streams.resize(batch.streamBytes);
    for (std::size_t k = 0, at = 0; k < batch.count; at += batch.jobs[k].expected + STREAM_MARGIN, ++k) {
      batch.jobs[k].stream = batch.streams.span().subspan(at, batch.jobs[k].expected + STREAM_MARGIN);
    }
    hzParallelFor(crew_, batch.count, [&](std::size_t k, unsigned worker) {
      encodeFrame(&batch.jobs[k], batch.trees[batch.jobs[k].tree], fd_, &coders_[worker]);
    });
    batch.pieces.clear();
    for (std::size_t k = 0; k < batch.count; ++k) {
      FrameJob& job = batch.jobs[k];
      if (job.error != 0) return Failure{Failed::Read, job.error};
      if (!job.ok) return Failure{Failed::Changed};
      crc_ = crc32Combine(crc_, job.crc, job.length);
      batch.pieces.push_back(iovec{job.header.data(), job.header.size()});
      batch.pieces.push_back(iovec{job.stream.data(), job.expected});
      written_ += job.header.size() + job.expected;
      done_ += job.length;
    }
    // The writer is done with the other batch once this one is handed on.
    if (!out_->handOn(&batch.pieces)) return Failure{Failed::Write, errno};
    batch.count = 0;
    batch.bytes = 0;
    batch.streamBytes = 0;
    batch.trees.clear();
    filling_ = 1 - filling_;
    report(progress_, done_);
    return {};
  }

  // Waits for the writes; the frames are then in the file.
  Failure finish() {
    HUFF_FORWARD_IF_FAILED(flush());
    if (!out_->finish()) return Failure{Failed::Write, errno};
    return {};
  }

  const std::optional<HzFrameTree>& current() const { return current_; }
  std::uint64_t done() const { return done_; }  // bytes of text coded
  std::uint32_t crc() const { return crc_; }    // of those bytes
  std::uint64_t written() const { return written_; }

 private:
  // Two batches: one coded while the other is written.  Each keeps what the
  // writer reads until it is handed on again.
  struct Batch {
    std::vector<HzFrameTree> trees;
    std::vector<FrameJob> jobs;  // the first count are the batch
    std::size_t count = 0;
    std::uint64_t bytes = 0;      // of text
    std::size_t streamBytes = 0;  // the room its streams take
    RawBuffer streams;
    std::vector<iovec> pieces;
  };

  // A batch of packing is half that of expanding: two are in memory at once.
  static BatchLimits packingLimits(unsigned threads) {
    const BatchLimits limits = batchLimits(threads);
    return BatchLimits{std::max<std::uint64_t>(limits.bytes / 2, HZ_FRAME_BYTES), std::max<std::size_t>(limits.frames / 2, 1)};
  }

  Failure addTo(Batch* batch, const HzFrame& frame, std::span<const std::uint8_t> storedLengths) {
    switch (frame.kind) {
      case HzFrameKind::Builtin:
        current_ = builtin_;
        batch->trees.push_back(*current_);
        break;
      case HzFrameKind::Own: {
        HzFrameTree own;
        // The lengths are the planner's own, stored as the header stores them.
        if (hzGetLengths(storedLengths, &own.lengths).failed()) return Failure{Failed::Changed};
        current_ = own;
        batch->trees.push_back(own);
        break;
      }
      case HzFrameKind::Previous:
        if (!current_) return Failure{Failed::Changed};
        if (batch->trees.empty()) batch->trees.push_back(*current_);
        break;
    }
    if (batch->jobs.size() == batch->count) batch->jobs.emplace_back();
    FrameJob& job = batch->jobs[batch->count++];
    job.tree = batch->trees.size() - 1;
    job.offset = next_;
    job.length = frame.length;
    job.expected = frame.packedBytes;
    putFrameHeader(frame, storedLengths, &job.header);
    next_ += frame.length;
    batch->streamBytes += frame.packedBytes + STREAM_MARGIN;
    batch->bytes += frame.length;
    return {};
  }

  int fd_;
  std::uint64_t next_;  // the offset of the next frame's text
  BlockWriter* out_;
  const CodecProgress* progress_;
  WorkCrew& crew_;
  BatchLimits limits_;
  std::vector<FrameCoder> coders_;
  HzFrameTree builtin_;
  std::optional<HzFrameTree> current_;
  std::array<Batch, 2> batches_;
  int filling_ = 0;
  std::uint64_t done_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t written_ = 0;
};

Failure addPlanned(FramePacker* packer, const HzFramePlan& plan) {
  for (const HzFrame& frame : plan.frames) {
    const std::span<const std::uint8_t> stored =
        frame.kind == HzFrameKind::Own ? plan.lengthsOf(frame) : std::span<const std::uint8_t>();
    HUFF_FORWARD_IF_FAILED(packer->add(frame, stored));
  }
  return {};
}

Failure packPlans(HzFramePlanner* planner, FramePacker* packer) {
  while (planner->hasPlan()) HUFF_FORWARD_IF_FAILED(addPlanned(packer, planner->takePlan()));
  return {};
}

// The text from where the kept plans end (from, a window's start), planned
// again a window at a time and each window's frames coded as soon as it is
// planned.  The planner starts from the tree the kept frames left in use, so
// the frames are those the counting pass planned.  A regular file is read at
// its offsets by the crew's threads, as the counting pass read it.
Failure replanAndPack(FileHandle text, std::uint64_t from, FramePacker* packer, WorkCrew& crew) {
  HzFramePlanner planner(crew, packer->current());
  struct stat status {};
  if (fstat(fileno(text), &status) == 0 && S_ISREG(status.st_mode)) {
    for (auto at = from; at < static_cast<std::uint64_t>(status.st_size); at += HZ_WINDOW_BYTES) {
      const std::uint64_t take = std::min<std::uint64_t>(HZ_WINDOW_BYTES, static_cast<std::uint64_t>(status.st_size) - at);
      HUFF_FORWARD_IF_FAILED(planner.addAt(fileno(text), at, take));
      HUFF_FORWARD_IF_FAILED(packPlans(&planner, packer));
    }
    HUFF_FORWARD_IF_FAILED(planner.finish());
    return packPlans(&planner, packer);
  }
  if (fseeko(text, static_cast<off_t>(from), SEEK_SET) != 0) return Failure{Failed::Read, errno};
  BlockReader reader(text, REPLAN_BLOCK);
  for (std::span<const std::uint8_t> block = reader.next(); !block.empty(); block = reader.next()) {
    planner.add(block);
    HUFF_FORWARD_IF_FAILED(packPlans(&planner, packer));
  }
  if (reader.failed()) return Failure{Failed::Read, errno};
  (void)planner.finish();  // text handed in cannot fail
  return packPlans(&planner, packer);
}

// ---- Expanding ----

// A frame read in: its stream, and where its text goes in the batch's room
// for texts.
struct FrameRead {
  HzFrameTree from;
  RawBuffer stream;  // data bytes, then zeros in place of the trailer and STREAM_PAD more
  std::uint64_t stopBit = 0;
  std::uint64_t length = 0;
  std::size_t textAt = 0;  // room for the text and the decoder's margin
  bool ok = false;
};

// A thread's own tree and decoding tables, made anew for each frame it
// takes.  Not zeroed when made (the tables are kilobytes).
struct FrameDecoder {
  FrameDecoder() {}  // NOLINT(modernize-use-equals-default): = default would zero the tables
  arrayTree tree;
  FastDecoder decoder;
};

void decodeFrame(FrameRead* frame, RawBuffer* texts, FrameDecoder* scratch) {
  canonicalOrBuiltin(frame->from, &scratch->tree);
  fastDecoderInit(&scratch->decoder, &scratch->tree);
  std::uint64_t bit = 0;
  std::size_t done = 0;
  const std::uint8_t* stream = frame->stream.data();
  const std::span<std::uint8_t> out =
      texts->span().subspan(frame->textAt, static_cast<std::size_t>(frame->length) + FAST_DECODE_MIN_ROOM);
  frame->ok = false;
  while (bit < frame->stopBit && done <= frame->length) {
    const FastDecodeResult step = fastDecode(&scratch->decoder, stream, bit, frame->stopBit, out.subspan(done));
    if (step.produced == 0 && step.endBit == bit) return;
    done += step.produced;
    bit = step.endBit;
  }
  frame->ok = done == frame->length && bit == frame->stopBit;
}

HzResult frameFault(std::uint64_t number, const char* why) { return HzResult{HzFault::Frame, 0, number, why}; }

// Streams from anything but a regular file are taken in pieces of this
// much, and the room for them grows only as their bytes arrive.
constexpr std::size_t STREAM_PIECE = std::size_t{1} << 20;

// Reading frames off the file, with the file's errors and ends told apart.
// Nothing a frame header announces is allocated before its bytes can be
// there: a stream's room is at most what is left of a regular file, and
// grows with the bytes that came from anything else; a frame's text is made
// only once its stream is in, and each of its bytes takes at least one bit
// of that stream.
class FrameReader {
 public:
  FrameReader(FileHandle file, std::uint64_t remaining) : file_(file), remaining_(remaining) {
    struct stat status {};
    const off_t at = ftello(file);
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size >= at) {
      fileLeft_ = static_cast<std::uint64_t>(status.st_size - at);
    }
  }

  // The next frame's header, tree and stream into *frame.
  HzResult next(FrameRead* frame) {
    ++number_;
    std::uint8_t kind = 0;
    if (HzResult read = exactly(&kind, 1); !read.ok()) return read;
    std::uint64_t length = 0;
    std::uint64_t streamBytes = 0;
    if (HzResult read = varint(&length); !read.ok()) return read;
    if (HzResult read = varint(&streamBytes); !read.ok()) return read;
    if (length == 0 || length > HZ_FRAME_LIMIT) return frameFault(number_, "its length is out of range");
    if (length > remaining_) return HzResult{HzFault::LengthMismatch};
    if (streamBytes < 2 || streamBytes > streamLimit(length) || length > 8 * (streamBytes - 1)) {
      return frameFault(number_, "its stream's size does not fit its length");
    }
    switch (kind) {
      case static_cast<std::uint8_t>(HzFrameKind::Builtin):
        last_.builtin = true;
        break;
      case static_cast<std::uint8_t>(HzFrameKind::Own): {
        std::vector<std::uint8_t> stored(HZ_LENGTHS_HEAD_BYTES);
        if (HzResult read = exactly(stored.data(), stored.size()); !read.ok()) return read;
        stored.resize(stored.size() + hzLengthsRestBytes(std::span(stored).first<HZ_LENGTHS_HEAD_BYTES>()));
        if (HzResult read = exactly(stored.data() + HZ_LENGTHS_HEAD_BYTES, stored.size() - HZ_LENGTHS_HEAD_BYTES);
            !read.ok()) {
          return read;
        }
        if (const Failure fault = hzGetLengths(stored, &last_.lengths); fault.failed()) {
          return Failure{.code = Failed::Frame, .refusal = fault.refusal, .frame = number_};
        }
        last_.builtin = false;
        break;
      }
      case static_cast<std::uint8_t>(HzFrameKind::Previous):
        if (!haveTree_) return frameFault(number_, "it takes the tree of the frame before, and none came before");
        break;
      default:
        return frameFault(number_, "its tree kind is unknown");
    }
    frame->from = last_;
    haveTree_ = true;
    if (HzResult read = readStream(&frame->stream, static_cast<std::size_t>(streamBytes)); !read.ok()) return read;
    std::uint8_t* stream = frame->stream.data();
    const std::uint8_t trailer = stream[streamBytes - 1];
    if (trailer == 0 || trailer > 8) return frameFault(number_, "its stream's last byte is not sound");
    std::fill(stream + streamBytes - 1, stream + streamBytes + STREAM_PAD, std::uint8_t{0});
    frame->stopBit = (streamBytes - 2) * 8 + trailer;
    frame->length = length;
    remaining_ -= length;
    return {};
  }

  std::uint64_t remaining() const { return remaining_; }
  std::uint64_t number() const { return number_; }
  std::uint64_t consumed() const { return consumed_; }

  HzResult atEnd() { return hzAtEnd(file_); }

 private:
  // bytes of stream into a buffer of that much and STREAM_PAD more.
  HzResult readStream(RawBuffer* into, std::size_t bytes) {
    std::size_t room = bytes;
    if (fileLeft_) {
      const std::uint64_t left = *fileLeft_ > consumed_ ? *fileLeft_ - consumed_ : 0;
      room = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, std::max<std::uint64_t>(left, 1)));
    } else {
      room = std::min(bytes, STREAM_PIECE);
    }
    for (std::size_t done = 0;;) {
      into->resizeKeeping(room + STREAM_PAD, done);
      if (HzResult read = exactly(into->data() + done, room - done); !read.ok()) return read;
      done = room;
      if (done == bytes) return {};
      // A regular file that grew, or a pipe that goes on: more room as the bytes come.
      room = bytes - done > done ? 2 * done : bytes;
    }
  }

  HzResult exactly(std::uint8_t* into, std::size_t count) {
    const std::size_t got = std::fread(into, 1, count, file_);
    consumed_ += got;
    if (got == count) return {};
    if (std::ferror(file_) != 0) return HzResult{HzFault::Read, errno};
    return HzResult{HzFault::CutShort};
  }

  // At most ten bytes; the tenth holds bit 63 alone, and any higher bit in
  // it is a value that 64 bits cannot hold, not one to wrap.
  HzResult varint(std::uint64_t* value) {
    *value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      std::uint8_t byte = 0;
      if (HzResult read = exactly(&byte, 1); !read.ok()) return read;
      const std::uint64_t bits = byte & 0x7F;
      if (shift == 63 && bits > 1) break;
      *value |= bits << shift;
      if ((byte & 0x80) == 0) return {};
    }
    return frameFault(number_, "its length is out of range");
  }

  FileHandle file_;
  std::uint64_t remaining_;
  std::optional<std::uint64_t> fileLeft_;  // of a regular file, from where the frames begin
  std::uint64_t number_ = 0;
  std::uint64_t consumed_ = 0;
  HzFrameTree last_{};
  bool haveTree_ = false;
};

// Room for the whole file where out is a regular file, so that its blocks are
// found once, not a write at a time.  The size is exact (the scan summed the
// frames), and the file's size is left to the writes, so that a run that
// fails leaves no more than it wrote.
void reserveRoom(FileHandle out, std::uint64_t bytes) {
  struct stat status {};
  const off_t at = ftello(out);
  if (at < 0 || fstat(fileno(out), &status) != 0 || !S_ISREG(status.st_mode)) return;
  (void)fallocate(fileno(out), FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(bytes));
}

}  // namespace

Failure hzCompressFrames(FileHandle text, HzTextScan* scan, FileHandle out, WorkCrew& crew,
                          const CodecProgress* progress, std::uint64_t* packedBytes) {
  HzHeader header;
  header.tree = HzTreeKind::Framed;
  header.length = scan->length;
  header.crc = scan->crc;
  // The frames' threads read the text at their offsets.
  const off_t start = ftello(text);
  if (start < 0) return Failure{Failed::Read, errno};
  const std::vector<std::uint8_t> headerBytes = hzEncodeHeader(header);
  if (std::fwrite(headerBytes.data(), 1, headerBytes.size(), out) != headerBytes.size()) {
    return Failure{Failed::Write, errno};
  }
  reserveRoom(out, scan->frameBytes);
  BlockWriter writer(out, WRITE_PIECE_BYTES);
  FramePacker packer(fileno(text), static_cast<std::uint64_t>(start), &writer, crew, progress);
  HUFF_FORWARD_IF_FAILED(addPlanned(&packer, scan->frames));
  const std::uint64_t planned = scan->frames.length;
  scan->frames = HzFramePlan{};
  if (planned < scan->length) {
    HUFF_FORWARD_IF_FAILED(replanAndPack(text, static_cast<std::uint64_t>(start) + planned, &packer, crew));
  }
  HUFF_FORWARD_IF_FAILED(packer.finish());
  // A text that grew since it was counted would make a file without its end.
  if (fseeko(text, start + static_cast<off_t>(packer.done()), SEEK_SET) != 0) return Failure{Failed::Read, errno};
  if (std::fgetc(text) != EOF) return Failure{Failed::Changed};
  if (std::ferror(text) != 0) return Failure{Failed::Read, errno};
  if (packer.done() != scan->length || packer.crc() != scan->crc) return Failure{Failed::Changed};
  *packedBytes = headerBytes.size() + packer.written();
  return {};
}

HzResult hzExpandFrames(FileHandle packed, const HzHeader& header, FileHandle text, unsigned threads,
                        const CodecProgress* progress) {
  WorkCrew crew(threads);
  const BatchLimits limits = batchLimits(crew.threads());
  FrameReader reader(packed, header.length);
  std::vector<FrameRead> frames;  // the first count are the batch
  RawBuffer texts;
  std::vector<FrameDecoder> decoders(crew.threads());
  std::uint32_t crc = 0;
  while (reader.remaining() > 0) {
    const std::uint64_t firstNumber = reader.number() + 1;
    std::size_t count = 0;
    std::uint64_t bytes = 0;
    std::size_t textBytes = 0;
    while (reader.remaining() > 0 && count < limits.frames && bytes < limits.bytes) {
      if (frames.size() == count) frames.emplace_back();
      FrameRead& frame = frames[count++];
      if (HzResult read = reader.next(&frame); !read.ok()) return read;
      frame.textAt = textBytes;
      textBytes += static_cast<std::size_t>(frame.length) + FAST_DECODE_MIN_ROOM;
      bytes += frame.length;
    }
    frames.resize(count);  // no stream kept from an earlier, larger batch
    texts.resize(textBytes);
    hzParallelFor(crew, count,
                  [&](std::size_t k, unsigned worker) { decodeFrame(&frames[k], &texts, &decoders[worker]); });
    for (std::size_t k = 0; k < count; ++k) {
      const FrameRead& frame = frames[k];
      if (!frame.ok) return frameFault(firstNumber + k, "its stream does not expand to its length");
      const std::span<const std::uint8_t> bytesOut(texts.data() + frame.textAt, static_cast<std::size_t>(frame.length));
      crc = crc32Update(crc, bytesOut);
      if (text != nullptr && std::fwrite(bytesOut.data(), 1, bytesOut.size(), text) != bytesOut.size()) {
        return HzResult{HzFault::Write, errno};
      }
    }
    report(progress, HZ_FIXED_BYTES + reader.consumed());
  }
  if (HzResult end = reader.atEnd(); !end.ok()) return end;
  if (crc != header.crc) return HzResult{HzFault::CrcMismatch};
  return {};
}

}  // namespace huff
