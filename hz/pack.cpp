// Packing a text's second reading into an .hz file (see pack.h).
//
// One stream (version 1): the header, then the stream as huff's fast engine
// codes it.  The header needs the length and the CRC-32 before the stream,
// so they come from the counting pass; a text that changes between that pass
// and the coding would make an .hz file that never checks, so the length and
// the CRC-32 are taken again of the very bytes the engine codes, and any
// difference fails the run.
//
// Frames (version 4) are packed a batch of windows at a time, in one reading
// of the text: each of the crew's threads reads a window at its offset (or
// takes it where it lies in memory), takes its CRC-32, counts its pairs and
// fits a model to them; the frames are chosen in order on the caller's
// thread; the threads code them from the text they hold, each into room of
// its window's, its size known to the byte; and the block writer's thread
// writes the batch out while the next one is read and coded.  The checksums
// joined in order follow the frames.
//
// Values are read a block at a time by each window that codes a plane of
// it: the window takes the block's CRC-32 and makes its plane from the very
// bytes it took it of, and the windows of a block must agree on it, so the
// CRC-32 after the frames is of the text the frames code, however the file
// changes while it is read.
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

#include "codec/fastengine.h"
#include "codec/mytree.h"
#include "common/endian.h"
#include "common/rawbuffer.h"
#include "common/textsource.h"
#include "files/blockreader.h"
#include "files/blockwriter.h"
#include "files/packedstream.h"
#include "context/contextencode.h"
#include "hz/batches.h"
#include "hz/crc32.h"
#include "hz/plan.h"
#include "hz/values.h"
#include "values/planes.h"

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

// Room on the disk for bytes more at offset of a regular file, as each batch
// of frames knows its size (a file in memory grows as it is written).
class DiskRoom {
 public:
  explicit DiskRoom(const OutputTarget& out) {
    struct stat status {};
    if (out.file == nullptr || fstat(fileno(out.file), &status) != 0 || !S_ISREG(status.st_mode)) return;
    const off_t at = ftello(out.file);
    if (at < 0) return;
    fd_ = fileno(out.file);
    next_ = static_cast<std::uint64_t>(at);
  }
  void reserve(std::uint64_t bytes) {
    if (fd_ < 0) return;
    (void)fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(next_), static_cast<off_t>(bytes));
    next_ += bytes;
  }

 private:
  int fd_ = -1;
  std::uint64_t next_ = 0;
};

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


// A window of a batch: its text, read by the thread that counts and fits it
// and coded later by a thread of the same round, and its frame coded into
// the room of its batch's turn (one batch is coded while the other is
// written).
struct CodedFrame {
  std::vector<std::uint8_t> header;
  RawBuffer streams;
  std::size_t produced = 0;
};

struct WindowJob {
  std::uint64_t offset = 0;  // of its text
  std::size_t length = 0;
  RawBuffer room;  // its text, read from a file (memory is read where it lies), or made of its block
  std::span<const std::uint8_t> text;
  HzWindowFit fit;
  std::uint32_t crc = 0;  // of its text, or of a block of values, its block's
  // A plane (or planes, or a tail) of a block of values: where the block
  // begins, its bytes, its transform, and the block as read.
  bool values = false;
  ValueBlock block;
  RawBuffer blockRoom;
  int error = 0;  // of its read: the errno, or -1 for a text that ended sooner
  bool leads = false;  // the first window of its group, fitted from its own contexts
  HzFrame frame;
  std::array<CodedFrame, 2> coded;
  bool ok = false;
};

// The encoder of a thread, set up again only for another model.
struct ThreadEncoder {
  std::shared_ptr<const HzFrameModel> model;
  ContextEncoder encoder;
};

// The window's stretch of a block of values, made from the block read whole
// (whose CRC-32 it takes): false where the block is not all there.
bool readPlanes(WindowJob* job, const TextSource& source, std::uint64_t start) {
  const ValueBlock& block = job->block;
  std::span<const std::uint8_t> bytes;
  if (!source.inMemory()) job->blockRoom.resize(block.bytes);
  const ReadAtResult read = source.read(start + block.start, block.bytes, job->blockRoom.span(), &bytes);
  if (bytes.size() < block.bytes) {
    job->error = read.error != 0 ? read.error : -1;
    return false;
  }
  job->crc = crc32Update(0, bytes);
  job->room.resize(job->length);
  const std::size_t from = static_cast<std::size_t>(job->offset - start - block.start);
  for (std::size_t made = 0; made < job->length;) {
    const ValuePlaneRun run = valuesPlaneRun(block.transform, block.bytes, from + made, job->length - made);
    valuesPlaneRunBytes(block.transform, block.bytes, from + made, run, bytes.subspan(run.sourceOffset, run.sourceBytes),
                        job->room.span().subspan(made, run.bytes));
    made += run.bytes;
  }
  job->text = job->room.span().first(job->length);
  return true;
}

// Reads the window's text and counts it, and fits the first window of a
// group (leads) at once; the others wait for theirs.
void readAndCount(WindowJob* job, const TextSource& source, std::uint64_t start, const HzPlanOptions& plan) {
  job->error = 0;
  if (job->values) {
    if (!readPlanes(job, source, start)) return;
  } else {
    if (!source.inMemory()) job->room.resize(job->length);
    const ReadAtResult read = source.read(job->offset, job->length, job->room.span(), &job->text);
    if (job->text.size() < job->length) {
      job->error = read.error != 0 ? read.error : -1;
      return;
    }
    job->crc = crc32Update(0, job->text);
  }
  hzCountWindow(job->text, plan, &job->fit);
  if (job->leads) hzFitCounted(plan, &job->fit);
}

// Codes the window's frame into coded: its header and its streams, or its
// text for a stored frame.  Not ok when the streams take other bits than
// planned, which is a fault of the planner's, not the text's: the text is
// the one that was counted.
void codeFrame(WindowJob* job, CodedFrame* coded, ThreadEncoder* encoder) {
  job->ok = false;
  const HzFrame& frame = job->frame;
  if (frame.kind == HzFrameKind::Stored) {
    hzPutContextFrameHeader(frame.kind, job->length, {}, 0, {}, &coded->header);
    coded->streams.resize(job->length);
    std::copy(job->text.begin(), job->text.end(), coded->streams.data());
    coded->produced = job->length;
  } else {
    if (encoder->model != frame.model) {
      contextEncoderInit(&encoder->encoder, frame.model->model);
      encoder->model = frame.model;
    }
    const std::size_t planned = static_cast<std::size_t>(frame.codeBits / 8 + (frame.codeBits % 8 != 0));
    coded->streams.resize(planned + CONTEXT_ENCODE_MARGIN);
    ContextBits bits{};
    const ContextEncodeResult result = contextEncode(&encoder->encoder, job->text, coded->streams.span(), &bits);
    if (!result.complete || result.produced != planned) return;
    std::uint64_t sum = 0;
    for (const std::uint64_t streamBits : bits) sum += streamBits;
    if (sum != frame.codeBits) return;
    const std::span<const std::uint8_t> stored =
        frame.kind == HzFrameKind::Own ? std::span<const std::uint8_t>(frame.model->stored) : std::span<const std::uint8_t>();
    hzPutContextFrameHeader(frame.kind, job->length, stored, frame.model->longest, bits, &coded->header);
    coded->produced = result.produced;
  }
  job->ok = coded->header.size() + coded->produced == frame.bytes;
}

// The frames of a text, packed a batch of windows at a time (see the top of
// this file).  A batch has a window for each thread of the crew, up to
// HZ_PACK_WINDOWS_MOST.
class FramePacker {
 public:
  // layout: the values the frames code (none: the text as it is).  units,
  // unless null, is told the seek units of the frames as they are coded.
  FramePacker(const TextSource& text, std::uint64_t start, std::uint64_t length, const ValueLayout& layout,
              const HzPlanOptions& plan, WorkCrew& crew, HzSeekTableMaker* units)
      : text_(text), start_(start), length_(length), layout_(layout), values_(!valuesLayoutNone(layout)),
        plan_(plan), planner_(plan), crew_(crew), jobs_(hzPackBatchWindows(crew.threads())),
        encoders_(crew.threads()), units_(units) {}

  // The next batch read, fitted and planned: false once the text is done.
  Failure plan(bool* more) {
    count_ = 0;
    *more = next_ < length_;
    if (!*more) return {};
    for (; count_ < jobs_.size() && next_ < length_; ++count_) {
      WindowJob& job = jobs_[count_];
      job.offset = start_ + next_;
      job.length = static_cast<std::size_t>(std::min<std::uint64_t>(HZ_WINDOW_BYTES, length_ - next_));
      job.values = false;
      if (values_) cutAtPlanes(&job);
      job.leads = job.values || hzFitsAlone(next_ / HZ_WINDOW_BYTES, plan_);
      next_ += job.length;
    }
    crew_.run(count_, [&](std::size_t k) { readAndCount(&jobs_[k], text_, start_, plan_); });
    for (std::size_t k = 0; k < count_; ++k) {
      if (jobs_[k].error > 0) return Failure{Failed::Read, jobs_[k].error};
      if (jobs_[k].error < 0) return Failure{Failed::Changed};
    }
    // Each window after the first of its group starts from that one's
    // model: of this batch, or the last one before it.
    firsts_.resize(count_);
    for (std::size_t k = 0; k < count_; ++k) {
      if (jobs_[k].leads) leader_ = jobs_[k].fit.own;
      firsts_[k] = leader_;
    }
    crew_.run(count_, [&](std::size_t k) {
      if (!jobs_[k].leads) hzFitCounted(plan_, &jobs_[k].fit, firsts_[k].get());
    });
    for (std::size_t k = 0; k < count_; ++k) {
      WindowJob& job = jobs_[k];
      job.frame = planner_.choose(job.fit);
      HUFF_FORWARD_IF_FAILED(takeCrc(job));
      planned_ += job.frame.bytes;
    }
    return {};
  }

  // The windows of the batch planned.
  std::span<const WindowJob> batch() const { return std::span(jobs_).first(count_); }
  // Of the batch planned.
  std::uint64_t batchBytes() const {
    std::uint64_t bytes = 0;
    for (const WindowJob& job : batch()) bytes += job.frame.bytes;
    return bytes;
  }

  // Codes the batch planned and hands it to the writer.
  Failure code(BlockWriter* writer) {
    crew_.run(count_, [&](std::size_t k, unsigned worker) {
      codeFrame(&jobs_[k], &jobs_[k].coded[turn_], &encoders_[worker]);
    });
    pieces_.clear();
    for (std::size_t k = 0; k < count_; ++k) {
      WindowJob& job = jobs_[k];
      if (!job.ok) return Failure{Failed::Changed};
      CodedFrame& coded = job.coded[turn_];
      pieces_.push_back(iovec{coded.header.data(), coded.header.size()});
      pieces_.push_back(iovec{coded.streams.data(), coded.produced});
      written_ += coded.header.size() + coded.produced;
      done_ += job.length;
      if (units_ != nullptr) HUFF_FORWARD_IF_FAILED(addUnit(job, coded.header.size() + coded.produced));
    }
    // The writer is done with the other turn's room once this one is handed on.
    if (!writer->handOn(&pieces_)) return Failure{Failed::Write, errno};
    turn_ = 1 - turn_;
    return {};
  }

  std::uint64_t done() const { return done_; }  // bytes of text coded
  std::uint32_t crc() const { return crc_; }    // of the text planned
  std::uint64_t written() const { return written_; }
  std::uint64_t planned() const { return planned_; }

 private:
  // The window of values at the job's offset, cut where its block's plane
  // ends (the tail goes with the last plane); a block with no transform is
  // read as text.
  void cutAtPlanes(WindowJob* job) const {
    const std::uint64_t at = job->offset - start_;
    const ValueBlock block = valuesBlockAt(layout_, at);
    std::uint64_t end = block.start + block.bytes;
    if (!valueTransformNone(block.transform)) {
      job->values = true;
      job->block = block;
      const std::uint64_t width = valueWidth(block.transform.type);
      const std::uint64_t values = block.bytes / width;
      // A block shorter than a value is its tail alone.
      const std::uint64_t plane = values == 0 ? width : (at - block.start) / values;
      if (plane + 1 < width) end = block.start + (plane + 1) * values;
    }
    job->length = static_cast<std::size_t>(std::min<std::uint64_t>(job->length, end - at));
  }

  // The CRC-32 of the text planned joined with the job's: a block of values
  // is joined once, by its first window, and its other windows must have
  // read the same bytes.
  Failure takeCrc(const WindowJob& job) {
    if (!job.values) {
      crc_ = crc32Combine(crc_, job.crc, job.length);
      return {};
    }
    if (job.offset - start_ == job.block.start) {
      crc_ = crc32Combine(crc_, job.crc, job.block.bytes);
      blockCrc_ = job.crc;
      return {};
    }
    return job.crc == blockCrc_ ? Failure{} : Failure{Failed::Changed};
  }

  // The frame just coded told to the seek units.  A member of values is one
  // unit, whose CRC-32 is taken a block at a time.
  Failure addUnit(const WindowJob& job, std::uint64_t bytes) {
    const bool first = job.offset == start_;
    bool added = false;
    if (values_) {
      const bool blockStarts = !job.values || job.offset - start_ == job.block.start;
      const std::uint64_t text = !job.values ? job.length : blockStarts ? job.block.bytes : 0;
      added = units_->add(bytes, text, blockStarts ? job.crc : 0, first);
    } else {
      const bool alone = job.frame.kind != HzFrameKind::Previous;
      added = units_->add(bytes, job.length, job.crc, bounds_.startsUnit(job.length, first, alone));
    }
    return added ? Failure{} : Failure{Failed::Changed};
  }

  const TextSource& text_;
  std::uint64_t start_;
  std::uint64_t length_;
  const ValueLayout& layout_;
  bool values_;
  HzPlanOptions plan_;
  HzFramePlanner planner_;
  WorkCrew& crew_;
  std::vector<WindowJob> jobs_;
  std::vector<ThreadEncoder> encoders_;
  HzSeekTableMaker* units_;
  HzUnitBounds bounds_;
  std::uint32_t blockCrc_ = 0;  // of the block of values being planned
  std::shared_ptr<const HzFrameModel> leader_;  // the model of the last window that leads its group
  std::vector<std::shared_ptr<const HzFrameModel>> firsts_;  // of each window of the batch, its group's
  std::vector<iovec> pieces_;
  std::size_t count_ = 0;  // windows in the batch
  std::uint64_t next_ = 0;  // of the text, past the windows planned
  int turn_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t done_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t planned_ = 0;
};

Failure packFrames(const TextSource& text, std::uint64_t start, const HzTextScan& scan, const HzPlanOptions& asked,
                   const OutputTarget& out, WorkCrew& crew, const CodecProgress* progress, HzSeekTableRule table,
                   std::uint64_t* packedBytes, std::uint64_t* plannedBytes) {
  HzHeader header;
  header.tree = HzTreeKind::Framed;
  header.length = scan.length;
  const bool values = hzScanHasValues(scan);
  if (values) header.values = scan.values.segments;
  const std::vector<std::uint8_t> headerBytes = hzEncodeHeader(header);
  // Where a table is asked for, every frame stands alone; a member of values
  // is one unit, and gets one only where it is asked for.
  HzPlanOptions plan = asked;
  if (values) plan.groupWindows = 1;
  if (table == HzSeekTableRule::Always && !values) plan.unitWindows = 1;
  const bool tabled = table == HzSeekTableRule::Always || (table == HzSeekTableRule::WherePays && !values);
  HzSeekTableMaker units;
  if (tabled) units.add(headerBytes.size(), 0, 0, true);
  FramePacker packer(text, start, scan.length, scan.values, plan, crew, tabled ? &units : nullptr);
  bool more = false;
  HUFF_FORWARD_IF_FAILED(packer.plan(&more));
  // A text that the first window holds whole is planned whole: where one
  // stream with the built-in tree is no larger, that is what it becomes
  // (but for values, whose counts are of their planes, and a table asked for).
  if (scan.length <= HZ_WINDOW_BYTES && !values && table != HzSeekTableRule::Always) {
    const WindowJob& window = packer.batch().front();
    HzTextScan whole;
    whole.counts = hzByteCountsOf(window.fit);
    whole.length = scan.length;
    whole.crc = window.crc;
    if (!hzFramesPay(whole.counts, headerBytes.size() + packer.planned() + HZ_CRC_BYTES)) {
      HUFF_FORWARD_IF_FAILED(packStream(TextSource::ofMemory(window.text), 0, whole, HzTreeKind::Builtin, mytree_data,
                                        out, crew, progress, packedBytes));
      if (plannedBytes != nullptr) *plannedBytes = *packedBytes;
      return {};
    }
  }
  DiskRoom disk(out);
  if (out.memory != nullptr && scan.length <= HZ_WINDOW_BYTES) {
    out.memory->reserve(static_cast<std::size_t>(headerBytes.size() + packer.planned() + HZ_CRC_BYTES));
  }
  disk.reserve(headerBytes.size() + packer.batchBytes());
  BlockWriter writer(out, WRITE_PIECE_BYTES);
  // Whatever comes of the packing, the writer is done with the batches it
  // was handed before the packer that holds them goes.
  struct WritesDone {
    BlockWriter* writer;
    ~WritesDone() { writer->finish(); }
  } writesDone{&writer};
  if (!putBytes(&writer, headerBytes)) return Failure{Failed::Write, errno};
  while (more) {
    HUFF_FORWARD_IF_FAILED(packer.code(&writer));
    codecProgressReport(progress, packer.done());
    HUFF_FORWARD_IF_FAILED(packer.plan(&more));
    disk.reserve(packer.batchBytes() + (more ? 0 : HZ_CRC_BYTES));
  }
  std::array<std::uint8_t, HZ_CRC_BYTES> crc{};
  storeLittleEndian(crc.data(), packer.crc());
  if (!putBytes(&writer, crc)) return Failure{Failed::Write, errno};
  // A text that grew since its length was taken would make a file without its end.
  std::uint8_t after = 0;
  std::span<const std::uint8_t> beyond;
  const ReadAtResult read = text.read(start + packer.done(), 1, std::span(&after, 1), &beyond);
  if (read.error != 0) return Failure{Failed::Read, read.error};
  if (!beyond.empty()) return Failure{Failed::Changed};
  *packedBytes = headerBytes.size() + packer.written() + HZ_CRC_BYTES;
  if (tabled) {
    // The CRC-32 after the frames is the last unit's.
    if (!units.add(HZ_CRC_BYTES, 0, 0, false)) return Failure{Failed::Changed};
    const std::uint64_t tableBytes = hzSeekTableBytes(units.units().size());
    // By default a table of one unit, which tells a reader nothing that the
    // member's header does not, is not written.
    const bool pays = units.units().size() > 1 && hzSeekTablePays(tableBytes, *packedBytes + tableBytes);
    if (table == HzSeekTableRule::Always || pays) {
      const std::vector<std::uint8_t> bytes = hzEncodeSeekTable(units.units());
      if (!putBytes(&writer, bytes)) return Failure{Failed::Write, errno};
      *packedBytes += bytes.size();
    }
  }
  if (!writer.finish()) return Failure{Failed::Write, errno};
  if (plannedBytes != nullptr) *plannedBytes = headerBytes.size() + packer.planned() + HZ_CRC_BYTES;
  return {};
}

}  // namespace

Failure hzPack(const TextSource& text, std::uint64_t start, const HzTextScan& scan, const HzTreeChoice& choice,
               const HzPlanOptions& plan, const OutputTarget& out, WorkCrew& crew, const CodecProgress* progress,
               std::uint64_t* packedBytes, std::uint64_t* plannedBytes, HzSeekTableRule table) {
  if (choice.kind == HzTreeKind::Framed) {
    return packFrames(text, start, scan, plan, out, crew, progress, table, packedBytes, plannedBytes);
  }
  // One stream's size is known before it is coded, and is what it returns.
  HUFF_FORWARD_IF_FAILED(packStream(text, start, scan, choice.kind, choice.tree, out, crew, progress, packedBytes));
  if (plannedBytes != nullptr) *plannedBytes = *packedBytes;
  return {};
}

}  // namespace huff
