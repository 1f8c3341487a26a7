// Files of frames packed side by side (hz/expand.cpp expands them).
//
// Packing goes through the file a batch of frames at a time: its frames are
// coded on all threads, each into its place in the batch's buffers made
// beforehand, and the results are written out in order.  A
// batch grows with the number of threads, not with the file, and the bytes
// are the same whatever the number of threads.
//
// Packing follows the plan of the counting pass as far as that was kept (see
// scan.h) and plans the rest again, a window at a time, as it goes; the
// frames' threads read their text from the file at its offsets.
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
#include "codec/interleave.h"
#include "codec/mytree.h"
#include "files/blockreader.h"
#include "hz/crc32.h"
#include "hz/lengths.h"
#include "hz/parallel.h"
#include "hz/rawbuffer.h"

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

// ---- Packing ----

// A frame to code: its text's place and size, what its header says, and where
// its stream goes in the batch's room for streams.
struct FrameJob {
  std::size_t tree = 0;  // in the batch's trees
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t expected = 0;  // the planned stream bytes
  HzFrame frame;                         // as planned
  std::vector<std::uint8_t> stored;      // its code lengths as stored, for a tree of its own
  std::vector<std::uint8_t> header;      // made once its streams are coded
  std::span<std::uint8_t> stream;  // room for the planned stream and the encoder's margin
  std::size_t produced = 0;        // bytes of its streams
  std::uint32_t crc = 0;  // of the text coded, which is what the header must describe
  bool ok = false;
  int error = 0;  // of the read, else 0
};

// The encoder's margin past a planned stream.
constexpr std::size_t STREAM_MARGIN = FAST_ENCODE_MIN_ROOM + 16;

// A thread's own room: the text of its frame (at most HZ_FRAME_BYTES), and
// the tree of its frame with its coding tables.  Not zeroed when made (the tables are kilobytes): every field is
// set before it is read.
struct FrameCoder {
  FrameCoder() {}  // NOLINT(modernize-use-equals-default): = default would zero the tables
  RawBuffer chunk;
  arrayTree tree;
  FastEncoder encoder;
};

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

void putFrameHeader(const FrameJob& job, const InterleavedBits<HZ_FRAME_STREAMS>& bits, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  bytes->push_back(static_cast<std::uint8_t>(job.frame.kind));
  putVarint(bytes, job.frame.length);
  for (const std::uint64_t streamBits : bits) putVarint(bytes, streamBits);
  bytes->insert(bytes->end(), job.stored.begin(), job.stored.end());
}

// Codes the frame's text as interleaved streams into the job's room and
// makes its header.  Not ok when the text has a byte the tree does not code
// or takes other bits than planned (it changed): the plan counted the bits
// of one stream, ceil(bits / 8) bytes and the trailer.
void encodeFrame(FrameJob* job, const HzFrameTree& tree, int fd, FrameCoder* coder) {
  job->ok = false;
  job->error = 0;
  job->crc = 0;
  canonicalOrBuiltin(tree, &coder->tree);
  fastEncoderInit(&coder->encoder, &coder->tree);
  coder->chunk.resize(job->length);
  const std::span<std::uint8_t> text = coder->chunk.span();
  if (const int error = readAt(fd, job->offset, text); error != 0) {
    job->error = error > 0 ? error : 0;
    return;
  }
  job->crc = crc32Update(0, text);
  InterleavedBits<HZ_FRAME_STREAMS> bits{};
  const InterleavedEncodeResult coded = interleavedEncode<HZ_FRAME_STREAMS>(&coder->encoder, text, job->stream, &bits);
  if (!coded.complete) return;
  std::uint64_t totalBits = 0;
  for (const std::uint64_t streamBits : bits) totalBits += streamBits;
  if ((totalBits + 7) / 8 + 1 != job->expected) return;
  job->produced = coded.produced;
  putFrameHeader(*job, bits, &job->header);
  job->ok = true;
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
    job.frame = frame;
    job.stored.assign(storedLengths.begin(), storedLengths.end());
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
          std::fwrite(job.stream.data(), 1, job.produced, out_) != job.produced) {
        return HzResult{HzFault::Write, errno};
      }
      written_ += job.header.size() + job.produced;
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

}  // namespace huff
