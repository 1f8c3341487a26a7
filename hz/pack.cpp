// Packing a text's second reading into an .hz file (see pack.h).
//
// One stream (version 1): the header, then the stream as huff's fast engine
// codes it.  The header needs the length and the CRC-32 before the stream,
// so they come from the counting pass; a text that changes between that pass
// and the coding would make an .hz file that never checks, so the length and
// the CRC-32 are taken again of the very bytes the engine codes, and any
// difference fails the run.
//
// Frames (version 3) are packed a batch at a time: a batch's frames are coded
// on the run's crew, each into its place in the batch's buffers made
// beforehand, and the results are written out in order by the block
// writer's thread, while the next batch is coded.  Packing follows the plan
// of the counting pass as far as that was kept (see scan.h) and plans the
// rest again, a window at a time, as it goes; the frames' threads read their
// text from the file at its offsets.  The CRC-32 of each frame's text is
// taken on the thread that codes it, and the checksums joined in order must
// be the header's.
#include "hz/pack.h"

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
#include "codec/interleave.h"
#include "codec/fastengine.h"
#include "codec/mytree.h"
#include "common/rawbuffer.h"
#include "common/textsource.h"
#include "files/blockreader.h"
#include "files/blockwriter.h"
#include "files/packedstream.h"
#include "hz/crc32.h"
#include "hz/values.h"
#include "hz/lengths.h"
#include "hz/batches.h"
#include "hz/plan.h"

namespace huff {

namespace {

struct CodedText {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
};

void takeCoded(void* context, std::span<const std::uint8_t> text) {
  auto* coded = static_cast<CodedText*>(context);
  coded->length += text.size();
  coded->crc = crc32Update(coded->crc, text);
}

// Room for the whole file: where out is a regular file, on the disk, so
// that its blocks are found once, not a write at a time, with the file's
// size left to the writes, so that a run that fails leaves no more than it
// wrote; in memory, in one piece.
void reserveRoom(const OutputTarget& out, std::uint64_t bytes) {
  if (out.memory != nullptr) {
    out.memory->reserve(static_cast<std::size_t>(bytes));
    return;
  }
  struct stat status {};
  const off_t at = ftello(out.file);
  if (at < 0 || fstat(fileno(out.file), &status) != 0 || !S_ISREG(status.st_mode)) return;
  (void)fallocate(fileno(out.file), FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(bytes));
}

// The first byte of the text that the tree has no code for, or -1.
int firstByteWithoutCode(const HzTextScan& scan, const CodeLengths& lengths) {
  for (int byte = 0; byte < 256; ++byte) {
    if (scan.counts[byte] > 0 && lengths[byte] == 0) return byte;
  }
  return -1;
}

Failure packStream(const TextSource& text, std::uint64_t start, const HzTextScan& scan, HzTreeKind kind,
                   const arrayTree& tree, const OutputTarget& out, WorkCrew& crew, const CodecProgress* progress,
                   std::uint64_t* packedBytes) {
  const CodeLengths lengths = kind == HzTreeKind::Builtin ? hzBuiltinLengths() : codeLengthsOfTree(tree);
  if (const int missing = firstByteWithoutCode(scan, lengths); missing >= 0) {
    return Failure{.code = Failed::NoCode, .symbol = missing};
  }
  HzHeader header;
  header.tree = kind;
  header.length = scan.length;
  header.crc = scan.crc;
  if (kind == HzTreeKind::Named) {
    header.treeId = hzTreeId(tree);
  } else if (kind != HzTreeKind::Builtin) {
    arrayTreeToImage(&tree, header.treeImage.data());
  }
  const std::vector<std::uint8_t> headerBytes = hzEncodeHeader(header);
  const std::uint64_t streamBytes = packedStreamBytes(codeLengthsBits(scan.counts, lengths));
  reserveRoom(out, headerBytes.size() + streamBytes);

  CodedText coded;
  const CodecTextSeen seen{takeCoded, &coded};
  const FastTuning tuning = fastTuningFor(crew.threads());
  const std::optional<std::uint64_t> size = text.size();
  const std::size_t textBlock = fastInputBlock(size && *size >= start ? std::optional(*size - start) : std::nullopt,
                                               fastTextBlock(tuning));
  BlockReader reader(text, start, textBlock, &seen);
  const Failure outcome = fastCompressBlocks(&tree, &reader, textBlock, out, headerBytes, progress, tuning, &crew);
  switch (outcome.code) {
    case Failed::None:
      break;
    case Failed::TextOpen:
    case Failed::TextRead:
      return Failure{Failed::Read, outcome.error};
    case Failed::NoCode:
      return Failure{Failed::Changed};
    default:
      return Failure{Failed::Write, outcome.error};
  }
  if (coded.length != scan.length || coded.crc != scan.crc) return Failure{Failed::Changed};
  *packedBytes = headerBytes.size() + streamBytes;
  return {};
}


void canonicalOrBuiltin(const HzFrameTree& tree, arrayTree* into) {
  if (tree.builtin) {
    *into = mytree_data;
  } else {
    hzCanonicalTree(tree.lengths, into);
  }
}

// A frame to code: its text's place and size, what its header says, and where
// its stream goes in the batch's room for streams.
struct FrameJob {
  std::size_t tree = 0;  // in the batch's trees
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t expected = 0;  // the planned bytes of its streams
  HzFrame frame;                         // as planned
  std::vector<std::uint8_t> stored;      // its code lengths as stored, for a tree of its own
  std::vector<std::uint8_t> header;      // made once its streams are coded
  std::span<std::uint8_t> stream;  // room for the planned stream and the encoder's margin
  std::size_t produced = 0;        // bytes of its streams
  std::uint32_t crc = 0;  // of the text coded, which is what the header must describe
  bool startsUnit = false;
  bool ok = false;
  int error = 0;  // of the read, else 0
};

// The encoder's margin past a planned stream.
constexpr std::size_t STREAM_MARGIN = FAST_ENCODE_MIN_ROOM + 16;

// A thread's own room: its text is read a chunk at a time and coded while
// the chunk is in cache, so that the text never takes more memory than that
// whatever the frames; and the tree of its frame with its coding tables.  Not
// zeroed when made (the tables are kilobytes): every field is set before it
// is read.
struct FrameCoder {
  FrameCoder() {}  // NOLINT(modernize-use-equals-default): = default would zero the tables
  RawBuffer chunk;
  arrayTree tree;
  FastEncoder encoder;
};

constexpr std::size_t READ_CHUNK = std::size_t{1} << 16;

// Codes the frame's text as interleaved streams into the job's room and
// makes its header.  Not ok when the text has a byte the tree does not code
// or its streams take other bytes than planned (it changed).
void encodeFrame(FrameJob* job, const HzFrameTree& tree, const TextSource& source, FrameCoder* coder) {
  job->ok = false;
  job->error = 0;
  job->crc = 0;
  canonicalOrBuiltin(tree, &coder->tree);
  fastEncoderInit(&coder->encoder, &coder->tree);
  InterleavedEncoder<HZ_FRAME_STREAMS> coding(&coder->encoder, job->length, job->stream);
  for (std::uint64_t at = 0; at < job->length;) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, job->length - at));
    std::span<const std::uint8_t> text;
    if (const ReadAtResult read = source.read(job->offset + at, take, coder->chunk.span(), &text); read.bytes < take) {
      job->error = read.error;
      return;
    }
    job->crc = crc32Update(job->crc, text);
    if (!coding.add(text)) return;
    at += take;
  }
  InterleavedBits<HZ_FRAME_STREAMS> bits{};
  const InterleavedEncodeResult coded = coding.finish(&bits);
  if (!coded.complete) return;
  if (hzFrameStreamBytes(bits) != job->expected) return;
  job->produced = coded.produced;
  hzPutFrameHeader(job->frame.kind, job->length, bits, job->stored, &job->header);
  job->ok = true;
}

// Frames coded a batch at a time, in the order they are added: each batch is
// coded on the crew from the text file's descriptor into room of its own,
// and handed as it is (each frame's header and stream) to a writer that
// writes it behind, while the next batch is coded into the other room.  The
// tree of each frame is followed as the headers name them, so a frame that
// takes the tree before finds it whatever batch or window that tree came from.
class FramePacker {
 public:
  FramePacker(const TextSource& text, std::uint64_t start, BlockWriter* out, WorkCrew& crew,
              const CodecProgress* progress, HzSeekTableMaker* units, bool unitsWithin)
      : text_(text),
        next_(start),
        out_(out),
        progress_(progress),
        units_(units),
        unitsWithin_(unitsWithin),
        crew_(crew),
        limits_(hzPackBatchLimits(crew.threads())),
        coders_(crew.threads()),
        builtin_{true, hzBuiltinLengths()} {
    // Memory is read where it lies.
    if (!text.inMemory()) {
      for (FrameCoder& coder : coders_) coder.chunk.resize(READ_CHUNK);
    }
  }

  Failure add(const HzFrame& planned, std::span<const std::uint8_t> storedLengths) {
    // Where seek units are kept, a frame that begins one carries its tree.
    HzFrame frame = planned;
    bool startsUnit = false;
    if (units_ != nullptr) {
      // Values are made back a block at a time from their start: their
      // member is one unit.
      startsUnit = unitsWithin_ ? bounds_.startsUnit(frame.length, next_ == start_) : next_ == start_;
      if (startsUnit && frame.kind == HzFrameKind::Previous) {
        if (!current_) return Failure{Failed::Changed};
        frame.kind = hzUnitFrameKind(frame.kind, true, current_->builtin);
        carried_.clear();
        if (frame.kind == HzFrameKind::Own) hzPutLengths(current_->lengths, &carried_);
        storedLengths = carried_;
      }
    }
    Batch& batch = batches_[filling_];
    if (batch.count > 0 && (batch.count == limits_.frames || batch.bytes + frame.length > limits_.bytes)) {
      HUFF_FORWARD_IF_FAILED(flush());
    }
    return addTo(&batches_[filling_], frame, storedLengths, startsUnit);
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
    crew_.run(batch.count, [&](std::size_t k, unsigned worker) {
      encodeFrame(&batch.jobs[k], batch.trees[batch.jobs[k].tree], text_, &coders_[worker]);
    });
    batch.pieces.clear();
    for (std::size_t k = 0; k < batch.count; ++k) {
      FrameJob& job = batch.jobs[k];
      if (job.error != 0) return Failure{Failed::Read, job.error};
      if (!job.ok) return Failure{Failed::Changed};
      crc_ = crc32Combine(crc_, job.crc, job.length);
      if (units_ != nullptr && !units_->add(job.header.size() + job.produced, job.length, job.crc, job.startsUnit)) {
        return Failure{Failed::Changed};
      }
      batch.pieces.push_back(iovec{job.header.data(), job.header.size()});
      batch.pieces.push_back(iovec{job.stream.data(), job.produced});
      written_ += job.header.size() + job.produced;
      done_ += job.length;
    }
    // The writer is done with the other batch once this one is handed on.
    if (!out_->handOn(&batch.pieces)) return Failure{Failed::Write, errno};
    batch.count = 0;
    batch.bytes = 0;
    batch.streamBytes = 0;
    batch.trees.clear();
    filling_ = 1 - filling_;
    codecProgressReport(progress_, done_);
    return {};
  }

  // Waits for the writes; the frames are then in the file.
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

  Failure addTo(Batch* batch, const HzFrame& frame, std::span<const std::uint8_t> storedLengths, bool startsUnit) {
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
    job.frame = frame;
    job.startsUnit = startsUnit;
    job.stored.assign(storedLengths.begin(), storedLengths.end());
    next_ += frame.length;
    batch->streamBytes += frame.packedBytes + STREAM_MARGIN;
    batch->bytes += frame.length;
    return {};
  }

  const TextSource& text_;
  std::uint64_t next_;  // the offset of the next frame's text
  BlockWriter* out_;
  const CodecProgress* progress_;
  HzSeekTableMaker* units_;
  bool unitsWithin_;  // units begin within the member, not only at its start
  HzUnitBounds bounds_;
  std::uint64_t start_ = next_;        // of the first frame's text
  std::vector<std::uint8_t> carried_;  // the lengths a frame that begins a unit carries
  WorkCrew& crew_;
  HzBatchLimits limits_;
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

// The text from where the kept plans end (from, a window's start) to end,
// planned again a window at a time and each window's frames coded as soon as
// it is planned.  The planner starts from the tree the kept frames left in
// use, so the frames are those the counting pass planned.  The crew's
// threads read the text at its offsets, as the counting pass read it.
Failure replanAndPack(const TextSource& text, std::uint64_t from, std::uint64_t end, const HzPlanOptions& plan,
                      FramePacker* packer, WorkCrew& crew) {
  HzFramePlanner planner(crew, plan, packer->current());
  const std::uint64_t window = planner.windowBytes();
  for (std::uint64_t at = from; at < end; at += window) {
    HUFF_FORWARD_IF_FAILED(planner.addAt(text, at, std::min<std::uint64_t>(window, end - at)));
    HUFF_FORWARD_IF_FAILED(packPlans(&planner, packer));
  }
  HUFF_FORWARD_IF_FAILED(planner.finish());
  return packPlans(&planner, packer);
}

Failure packFrames(const TextSource& text, std::uint64_t start, HzTextScan* scan, const OutputTarget& out,
                   WorkCrew& crew, const CodecProgress* progress, std::uint64_t* packedBytes, HzSeekTableMaker* units) {
  HzHeader header;
  header.tree = HzTreeKind::Framed;
  header.length = scan->length;
  header.crc = scan->crc;
  // Values are coded as the frames see them, through their transform.
  const bool values = hzScanHasValues(*scan);
  if (values) header.values = scan->values.segments;
  const HzValuesView view(scan->values, start);
  const TextSource coded = values ? text.through(&view) : text;
  const std::vector<std::uint8_t> headerBytes = hzEncodeHeader(header);
  reserveRoom(out, headerBytes.size() + scan->frameBytes + (units != nullptr ? scan->unitTreeBytes : 0));
  BlockWriter writer(out, WRITE_PIECE_BYTES);
  if (!putBytes(&writer, headerBytes)) return Failure{Failed::Write, errno};
  if (units != nullptr) units->add(headerBytes.size(), 0, 0, true);
  FramePacker packer(coded, start, &writer, crew, progress, units, !values);
  // Whatever comes of the packing, the writer is done with the batches it
  // was handed before the packer that holds them goes.
  struct WritesDone {
    BlockWriter* writer;
    ~WritesDone() { writer->finish(); }
  } writesDone{&writer};
  HUFF_FORWARD_IF_FAILED(addPlanned(&packer, scan->frames));
  const std::uint64_t planned = scan->frames.length;
  scan->frames = HzFramePlan{};
  // The windows after those kept, as far as the text goes now: one that grew
  // is refused below, one that shrank when it is read.  Values are read as
  // far as their segments go, and the text itself is held to its length.
  const std::optional<std::uint64_t> size = text.size();
  const std::uint64_t end = values ? start + scan->length : std::max(start + scan->length, size.value_or(0));
  if (start + planned < end)
    HUFF_FORWARD_IF_FAILED(replanAndPack(coded, start + planned, end, scan->plan, &packer, crew));
  HUFF_FORWARD_IF_FAILED(packer.flush());
  // A text that grew since it was counted would make a file without its end.
  std::uint8_t after = 0;
  std::span<const std::uint8_t> beyond;
  const ReadAtResult read = text.read(start + packer.done(), 1, std::span(&after, 1), &beyond);
  if (read.error != 0) return Failure{Failed::Read, read.error};
  if (!beyond.empty()) return Failure{Failed::Changed};
  if (packer.done() != scan->length || packer.crc() != scan->codedCrc) return Failure{Failed::Changed};
  *packedBytes = headerBytes.size() + packer.written();
  if (units != nullptr) {
    const std::vector<std::uint8_t> table = hzEncodeSeekTable(units->units());
    if (!putBytes(&writer, table)) return Failure{Failed::Write, errno};
    *packedBytes += table.size();
  }
  if (!writer.finish()) return Failure{Failed::Write, errno};
  return {};
}

}  // namespace

Failure hzPack(const TextSource& text, std::uint64_t start, HzTextScan* scan, const HzTreeChoice& choice,
               const OutputTarget& out, WorkCrew& crew, const CodecProgress* progress, std::uint64_t* packedBytes,
               HzSeekTableMaker* units) {
  if (choice.kind == HzTreeKind::Framed) return packFrames(text, start, scan, out, crew, progress, packedBytes, units);
  return packStream(text, start, *scan, choice.kind, choice.tree, out, crew, progress, packedBytes);
}

}  // namespace huff
