// Version-2 files: frames coded and expanded side by side.
//
// Both directions go through the file a batch of frames at a time: its
// frames are coded on all threads, each into its place in the batch's
// buffers made beforehand, and the results are written out in order.  A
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

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// coded on all threads from the text file's descriptor, then written out in
// order.  The tree of each frame is followed as the headers name them, so a
// frame that takes the tree before finds it whatever batch or window that
// tree came from.
class FramePacker {
 public:
  FramePacker(int fd, std::uint64_t start, FileHandle out, const CodecProgress* progress)
      : fd_(fd), next_(start), out_(out), progress_(progress), threads_(hzThreadCount()),
        limits_(batchLimits(threads_)), coders_(threads_), builtin_{true, hzCodeLengths(mytree_data)} {
    for (FrameCoder& coder : coders_) coder.chunk.resize(READ_CHUNK);
  }

  HzResult add(const HzFrame& frame, std::span<const std::uint8_t> storedLengths) {
    if (count_ > 0 && (count_ == limits_.frames || bytes_ + frame.length > limits_.bytes)) {
      if (HzResult flushed = flush(); !flushed.ok()) return flushed;
    }
    switch (frame.kind) {
      case HzFrameKind::Builtin:
        current_ = builtin_;
        trees_.push_back(*current_);
        break;
      case HzFrameKind::Own: {
        HzFrameTree own;
        // The lengths are the planner's own, stored as the header stores them.
        if (hzGetLengths(storedLengths, &own.lengths).failed()) return HzResult{HzFault::Changed};
        current_ = own;
        trees_.push_back(own);
        break;
      }
      case HzFrameKind::Previous:
        if (!current_) return HzResult{HzFault::Changed};
        if (trees_.empty()) trees_.push_back(*current_);
        break;
    }
    if (jobs_.size() == count_) jobs_.emplace_back();
    FrameJob& job = jobs_[count_++];
    job.tree = trees_.size() - 1;
    job.offset = next_;
    job.length = frame.length;
    job.expected = frame.packedBytes;
    putFrameHeader(frame, storedLengths, &job.header);
    next_ += frame.length;
    streamBytes_ += frame.packedBytes + STREAM_MARGIN;
    bytes_ += frame.length;
    return {};
  }

  // Codes and writes the frames added so far.
  HzResult flush() {
    // One room for the batch's streams, so that what stays allocated between
    // batches is the most one batch took, not the most each place in a batch did.
    streams_.resize(streamBytes_);
    for (std::size_t k = 0, at = 0; k < count_; at += jobs_[k].expected + STREAM_MARGIN, ++k) {
      jobs_[k].stream = streams_.span().subspan(at, jobs_[k].expected + STREAM_MARGIN);
    }
    hzParallelFor(count_, threads_, [&](std::size_t k, unsigned worker) {
      encodeFrame(&jobs_[k], trees_[jobs_[k].tree], fd_, &coders_[worker]);
    });
    for (std::size_t k = 0; k < count_; ++k) {
      const FrameJob& job = jobs_[k];
      if (job.error != 0) return HzResult{HzFault::Read, job.error};
      if (!job.ok) return HzResult{HzFault::Changed};
      crc_ = crc32Combine(crc_, job.crc, job.length);
      if (std::fwrite(job.header.data(), 1, job.header.size(), out_) != job.header.size() ||
          std::fwrite(job.stream.data(), 1, job.expected, out_) != job.expected) {
        return HzResult{HzFault::Write, errno};
      }
      written_ += job.header.size() + job.expected;
      done_ += job.length;
    }
    count_ = 0;
    bytes_ = 0;
    streamBytes_ = 0;
    trees_.clear();
    report(progress_, done_);
    return {};
  }

  const std::optional<HzFrameTree>& current() const { return current_; }
  std::uint64_t done() const { return done_; }  // bytes of text coded
  std::uint32_t crc() const { return crc_; }    // of those bytes
  std::uint64_t written() const { return written_; }

 private:
  int fd_;
  std::uint64_t next_;  // the offset of the next frame's text
  FileHandle out_;
  const CodecProgress* progress_;
  unsigned threads_;
  BatchLimits limits_;
  std::vector<FrameCoder> coders_;
  HzFrameTree builtin_;
  std::optional<HzFrameTree> current_;
  std::vector<HzFrameTree> trees_;  // of the batch
  std::vector<FrameJob> jobs_;      // the first count_ are the batch
  std::size_t count_ = 0;
  std::uint64_t bytes_ = 0;         // of text in the batch
  std::size_t streamBytes_ = 0;     // the room its streams take
  RawBuffer streams_;
  std::uint64_t done_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t written_ = 0;
};

HzResult addPlanned(FramePacker* packer, const HzFramePlan& plan) {
  for (const HzFrame& frame : plan.frames) {
    const std::span<const std::uint8_t> stored =
        frame.kind == HzFrameKind::Own ? plan.lengthsOf(frame) : std::span<const std::uint8_t>();
    if (HzResult added = packer->add(frame, stored); !added.ok()) return added;
  }
  return {};
}

// The text from where the kept plans end, planned again a window at a time
// and each window's frames coded as soon as it is planned.  The planner
// starts from the tree the kept frames left in use, so the frames are those
// the counting pass planned.
HzResult replanAndPack(FileHandle text, const HzPlanOptions& plan, FramePacker* packer) {
  HzFramePlanner planner(plan, packer->current());
  BlockReader reader(text, REPLAN_BLOCK);
  for (std::span<const std::uint8_t> block = reader.next(); !block.empty(); block = reader.next()) {
    planner.add(block);
    while (planner.hasPlan()) {
      if (HzResult added = addPlanned(packer, planner.takePlan()); !added.ok()) return added;
    }
  }
  if (reader.failed()) return HzResult{HzFault::Read, errno};
  planner.finish();
  while (planner.hasPlan()) {
    if (HzResult added = addPlanned(packer, planner.takePlan()); !added.ok()) return added;
  }
  return {};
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

}  // namespace

HzResult hzCompressFrames(FileHandle text, HzTextScan* scan, FileHandle out, const CodecProgress* progress,
                          std::uint64_t* packedBytes) {
  HzHeader header;
  header.tree = HzTreeKind::Framed;
  header.length = scan->length;
  header.crc = scan->crc;
  // The frames' threads read the text at their offsets.
  const off_t start = ftello(text);
  if (start < 0) return HzResult{HzFault::Read, errno};
  const std::vector<std::uint8_t> headerBytes = hzEncodeHeader(header);
  if (std::fwrite(headerBytes.data(), 1, headerBytes.size(), out) != headerBytes.size()) {
    return HzResult{HzFault::Write, errno};
  }
  FramePacker packer(fileno(text), static_cast<std::uint64_t>(start), out, progress);
  if (HzResult added = addPlanned(&packer, scan->frames); !added.ok()) return added;
  const std::uint64_t planned = scan->frames.length;
  scan->frames = HzFramePlan{};
  if (planned < scan->length) {
    if (fseeko(text, start + static_cast<off_t>(planned), SEEK_SET) != 0) return HzResult{HzFault::Read, errno};
    if (HzResult replanned = replanAndPack(text, scan->plan, &packer); !replanned.ok()) return replanned;
  }
  if (HzResult flushed = packer.flush(); !flushed.ok()) return flushed;
  // A text that grew since it was counted would make a file without its end.
  if (fseeko(text, start + static_cast<off_t>(packer.done()), SEEK_SET) != 0) return HzResult{HzFault::Read, errno};
  if (std::fgetc(text) != EOF) return HzResult{HzFault::Changed};
  if (std::ferror(text) != 0) return HzResult{HzFault::Read, errno};
  if (packer.done() != scan->length || packer.crc() != scan->crc) return HzResult{HzFault::Changed};
  *packedBytes = headerBytes.size() + packer.written();
  return {};
}

HzResult hzExpandFrames(FileHandle packed, const HzHeader& header, FileHandle text, const CodecProgress* progress) {
  const unsigned threads = hzThreadCount();
  const BatchLimits limits = batchLimits(threads);
  FrameReader reader(packed, header.length);
  std::vector<FrameRead> frames;  // the first count are the batch
  RawBuffer texts;
  std::vector<FrameDecoder> decoders(threads);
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
    hzParallelFor(count, threads,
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
