// Version-2 files: frames coded and expanded side by side.
//
// Both directions go through the file a batch of frames at a time: the batch
// is read in, its frames are coded on all threads, each into a buffer of its
// own made beforehand, and the results are written out in order.  Memory is
// bounded by the batch, whatever the size of the file, and the bytes are the
// same whatever the number of threads.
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

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "codec/fastcode.h"
#include "arraytree/treecheck.h"
#include "codec/mytree.h"
#include "hz/codec.h"
#include "hz/crc32.h"
#include "hz/lengths.h"
#include "hz/parallel.h"

namespace huff {

namespace {

// A batch is up to this much text in up to this many frames: frames are often
// small (a stretch of a few KB with a tree of its own), and every batch starts
// its threads anew, so a batch is measured in bytes first.
constexpr std::uint64_t BATCH_BYTES = std::uint64_t{32} << 20;
constexpr std::size_t BATCH_FRAMES = 512;
constexpr std::size_t STREAM_PAD = 64;  // zero bytes after a stream, for the decoder's reach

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
// zeroed beforehand in the caller's.  Growing does not keep the contents.
class RawBuffer {
 public:
  void resize(std::size_t size) {
    if (size > capacity_) {
      data_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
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

// Frames' records are not zeroed when made (their coding tables alone are
// kilobytes): every field is set before it is read.
struct FrameJob {
  FrameJob() {}  // NOLINT(modernize-use-equals-default): = default would zero the tables
  const HzFrameTree* from;
  arrayTree tree;
  int fd;               // read here from offset, unless -1: the text is in text already
  std::uint64_t offset;
  std::uint64_t length;
  std::span<const std::uint8_t> text;
  RawBuffer stream;  // room for the planned stream and the encoder's margin
  std::uint64_t expected;
  FastEncoder encoder;
  std::uint32_t crc;  // of the text coded, which is what the header must describe
  bool ok;
  int error;  // of the read, else 0
};

// The text of a frame read from a file is coded a chunk at a time through
// its thread's own buffer, so that the text never takes more memory than
// that whatever the frames, and the buffer's pages are faulted in only once.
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
bool encodeText(FrameJob* job, FastBitWriter* writer, std::span<const std::uint8_t> text, std::size_t* produced) {
  job->crc = crc32Update(job->crc, text);
  const std::span<std::uint8_t> out = job->stream.span();
  std::size_t consumed = 0;
  while (consumed < text.size()) {
    const FastEncodeResult step = fastEncode(&job->encoder, writer, text.subspan(consumed), out.subspan(*produced));
    consumed += step.consumed;
    *produced += step.produced;
    if (step.missing >= 0 || (step.consumed == 0 && step.produced == 0)) return false;
  }
  return true;
}

void encodeFrame(FrameJob* job, RawBuffer* chunk) {
  job->ok = false;
  job->error = 0;
  job->crc = 0;
  canonicalOrBuiltin(*job->from, &job->tree);
  fastEncoderInit(&job->encoder, &job->tree);
  FastBitWriter writer;
  std::size_t produced = 0;
  if (job->fd < 0) {
    if (!encodeText(job, &writer, job->text, &produced)) return;
  } else {
    for (std::uint64_t at = 0; at < job->length;) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, job->length - at));
      const std::span<std::uint8_t> text = chunk->span().first(take);
      if (const int error = readAt(job->fd, job->offset + at, text); error != 0) {
        job->error = error > 0 ? error : 0;
        return;
      }
      if (!encodeText(job, &writer, text, &produced)) return;
      at += take;
    }
  }
  produced += fastEncodeFinish(&writer, job->stream.data() + produced);
  job->ok = produced == job->expected;
}

std::vector<std::uint8_t> frameHeader(const HzFrame& frame, const HzFrameTree& tree) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(frame.kind)};
  putVarint(&bytes, frame.length);
  putVarint(&bytes, frame.packedBytes);
  if (frame.kind == HzFrameKind::Own) hzPutLengths(tree.lengths, &bytes);
  return bytes;
}

HzResult readText(FileHandle text, std::uint8_t* into, std::size_t count) {
  const std::size_t got = std::fread(into, 1, count, text);
  if (got == count) return {};
  if (std::ferror(text) != 0) return HzResult{HzFault::Read, errno};
  return HzResult{HzFault::Changed};
}

// ---- Expanding ----

struct FrameRead {
  FrameRead() {}  // NOLINT(modernize-use-equals-default): = default would zero the tables
  HzFrameTree from;
  arrayTree tree;
  RawBuffer stream;  // data bytes, then zeros in place of the trailer
  std::uint64_t stopBit;
  std::uint64_t length;
  RawBuffer text;
  FastDecoder decoder;
  bool ok;
};

void decodeFrame(FrameRead* frame) {
  canonicalOrBuiltin(frame->from, &frame->tree);
  fastDecoderInit(&frame->decoder, &frame->tree);
  std::uint64_t bit = 0;
  std::size_t done = 0;
  const std::span<std::uint8_t> out = frame->text.span();
  frame->ok = false;
  while (bit < frame->stopBit && done <= frame->length) {
    const FastDecodeResult step = fastDecode(&frame->decoder, frame->stream.data(), bit, frame->stopBit, out.subspan(done));
    if (step.produced == 0 && step.endBit == bit) return;
    done += step.produced;
    bit = step.endBit;
  }
  frame->ok = done == frame->length && bit == frame->stopBit;
}

HzResult frameFault(std::uint64_t number, const char* why) { return HzResult{HzFault::Frame, 0, number, why}; }

// Reading frames off the file, with the file's errors and ends told apart.
class FrameReader {
 public:
  FrameReader(FileHandle file, std::uint64_t remaining) : file_(file), remaining_(remaining) {}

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
    if (streamBytes < 2 || streamBytes > streamLimit(length)) {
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
        if (const char* fault = hzGetLengths(stored, &last_.lengths)) return frameFault(number_, fault);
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
    frame->stream.resize(static_cast<std::size_t>(streamBytes) + STREAM_PAD);
    std::uint8_t* stream = frame->stream.data();
    if (HzResult read = exactly(stream, static_cast<std::size_t>(streamBytes)); !read.ok()) return read;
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
  std::uint64_t number_ = 0;
  std::uint64_t consumed_ = 0;
  HzFrameTree last_{};
  bool haveTree_ = false;
};

}  // namespace

HzResult hzCompressFrames(FileHandle text, const HzTextScan& scan, FileHandle out, const CodecProgress* progress,
                          std::uint64_t* packedBytes) {
  const HzFramePlan& plan = scan.frames;
  HzHeader header;
  header.tree = HzTreeKind::Framed;
  header.length = scan.length;
  header.crc = scan.crc;
  const std::vector<std::uint8_t> headerBytes = hzEncodeHeader(header);
  if (std::fwrite(headerBytes.data(), 1, headerBytes.size(), out) != headerBytes.size()) {
    return HzResult{HzFault::Write, errno};
  }
  const unsigned threads = hzThreadCount();
  // A file that can be read at an offset (a regular file or the spool) is
  // read by the frames' own threads; anything else a batch at a time here.
  const off_t start = ftello(text);
  const int fd = start >= 0 ? fileno(text) : -1;
  std::vector<std::uint8_t> batchText;
  std::vector<FrameJob> jobs;
  std::vector<RawBuffer> chunks(threads);
  for (RawBuffer& chunk : chunks) chunk.resize(READ_CHUNK);
  std::uint64_t done = 0;
  std::uint32_t crc = 0;
  for (std::size_t first = 0; first < plan.frames.size();) {
    std::size_t end = first;
    std::uint64_t bytes = 0;
    while (end < plan.frames.size() && end - first < BATCH_FRAMES &&
           (end == first || bytes + plan.frames[end].length <= BATCH_BYTES)) {
      bytes += plan.frames[end++].length;
    }
    if (fd < 0) {
      batchText.resize(static_cast<std::size_t>(bytes));
      if (HzResult read = readText(text, batchText.data(), batchText.size()); !read.ok()) return read;
    }

    jobs.resize(end - first);
    std::size_t at = 0;
    for (std::size_t k = first; k < end; ++k) {
      const HzFrame& frame = plan.frames[k];
      FrameJob& job = jobs[k - first];
      job.from = &plan.trees[frame.tree];
      job.fd = fd;
      job.offset = static_cast<std::uint64_t>(start) + done + at;
      job.length = frame.length;
      if (fd < 0) job.text = std::span<const std::uint8_t>(batchText).subspan(at, static_cast<std::size_t>(frame.length));
      job.stream.resize(static_cast<std::size_t>(frame.packedBytes) + FAST_ENCODE_MIN_ROOM + 16);
      job.expected = frame.packedBytes;
      at += static_cast<std::size_t>(frame.length);
    }
    hzParallelFor(jobs.size(), threads, [&](std::size_t k, unsigned worker) { encodeFrame(&jobs[k], &chunks[worker]); });

    for (std::size_t k = first; k < end; ++k) {
      const FrameJob& job = jobs[k - first];
      if (job.error != 0) return HzResult{HzFault::Read, job.error};
      if (!job.ok) return HzResult{HzFault::Changed};
      crc = crc32Combine(crc, job.crc, job.length);
      const std::vector<std::uint8_t> bytesOfHeader = frameHeader(plan.frames[k], plan.trees[plan.frames[k].tree]);
      if (std::fwrite(bytesOfHeader.data(), 1, bytesOfHeader.size(), out) != bytesOfHeader.size() ||
          std::fwrite(job.stream.data(), 1, static_cast<std::size_t>(job.expected), out) != job.expected) {
        return HzResult{HzFault::Write, errno};
      }
    }
    done += bytes;
    report(progress, done);
    first = end;
  }
  // A text that grew since it was counted would make a file without its end.
  if (fd >= 0 && fseeko(text, start + static_cast<off_t>(done), SEEK_SET) != 0) return HzResult{HzFault::Read, errno};
  if (std::fgetc(text) != EOF) return HzResult{HzFault::Changed};
  if (std::ferror(text) != 0) return HzResult{HzFault::Read, errno};
  if (done != scan.length || crc != scan.crc) return HzResult{HzFault::Changed};
  *packedBytes = headerBytes.size() + plan.frameBytes;
  return {};
}

HzResult hzExpandFrames(FileHandle packed, const HzHeader& header, FileHandle text, const CodecProgress* progress) {
  const unsigned threads = hzThreadCount();
  FrameReader reader(packed, header.length);
  std::vector<FrameRead> frames;
  std::uint32_t crc = 0;
  while (reader.remaining() > 0) {
    frames.clear();
    const std::uint64_t firstNumber = reader.number() + 1;
    std::uint64_t bytes = 0;
    while (reader.remaining() > 0 && frames.size() < BATCH_FRAMES && bytes < BATCH_BYTES) {
      FrameRead& frame = frames.emplace_back();
      if (HzResult read = reader.next(&frame); !read.ok()) return read;
      frame.text.resize(static_cast<std::size_t>(frame.length) + FAST_DECODE_MIN_ROOM);
      bytes += frame.length;
    }
    hzParallelFor(frames.size(), threads, [&](std::size_t k, unsigned) { decodeFrame(&frames[k]); });
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const FrameRead& frame = frames[k];
      if (!frame.ok) return frameFault(firstNumber + k, "its stream does not expand to its length");
      const std::span<const std::uint8_t> bytesOut(frame.text.data(), static_cast<std::size_t>(frame.length));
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
