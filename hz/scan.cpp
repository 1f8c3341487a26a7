// The counting pass (see scan.h): one block reader, which takes the CRC of
// each block on its own thread as it reads, and the count of each block in
// turn; or, with frames, the planner, whose threads read the text at its
// offsets and take the CRC themselves.
#include "hz/scan.h"

#include <cerrno>
#include <optional>

#include "files/blockreader.h"
#include "huffman/bytecount.h"
#include "hz/crc32.h"
#include "hz/seektable.h"

namespace huff {

constexpr std::size_t SCAN_BLOCK = std::size_t{1} << 18;

std::size_t hzKeptPlanBytes(unsigned threads) { return threads > 1 ? HZ_KEPT_PLAN_BYTES_THREADED : HZ_KEPT_PLAN_BYTES; }

namespace {

void takeCrc(void* context, std::span<const std::uint8_t> block) {
  auto* crc = static_cast<std::uint32_t*>(context);
  *crc = crc32Update(*crc, block);
}

// The planner of a scan and the plans it hands out as they come: kept while
// they fit, counted always.
class ScanPlanner {
 public:
  ScanPlanner(const HzScanOptions& options, HzTextScan* scan)
      : crew_(options.crew != nullptr ? *options.crew : ownCrew_.emplace(1)),
        kept_(options.keptPlanBytes != HZ_KEPT_PLAN_FOR_THREADS ? options.keptPlanBytes
                                                                : hzKeptPlanBytes(crew_.threads())),
        scan_(scan),
        planner_(crew_, options.plan),
        countUnits_(options.countUnits) {
    scan->plan = options.plan;
  }

  std::uint64_t windowBytes() const { return planner_.windowBytes(); }

  Failure add(const TextSource& text, std::uint64_t offset, std::uint64_t bytes) {
    HUFF_FORWARD_IF_FAILED(planner_.addAt(text, offset, bytes));
    takePlans();
    return {};
  }

  Failure finish() {
    HUFF_FORWARD_IF_FAILED(planner_.finish());
    takePlans();
    scan_->counts = planner_.counts();
    scan_->crc = planner_.textCrc();
    scan_->codedCrc = scan_->crc;
    scan_->units = units_.units();
    scan_->unitTreeBytes = units_.treeBytes();
    return {};
  }

  WorkCrew& crew() { return crew_; }

 private:
  void takePlans() {
    while (planner_.hasPlan()) {
      const HzFramePlan window = planner_.takePlan();
      scan_->frameBytes += window.frameBytes;
      if (countUnits_) units_.add(window);
      if (keeping_ && scan_->frames.memoryBytes() + window.memoryBytes() > kept_) keeping_ = false;
      if (keeping_) scan_->frames.append(window);
    }
  }

  std::optional<WorkCrew> ownCrew_;
  WorkCrew& crew_;
  std::size_t kept_;
  HzTextScan* scan_;
  HzFramePlanner planner_;
  bool countUnits_;
  HzUnitPlanCost units_;
  bool keeping_ = true;
};

}  // namespace

Failure hzScanText(const TextSource& text, std::uint64_t start, HzTextScan* scan, const HzScanOptions& options) {
  *scan = HzTextScan{};
  // A text that can be read at offsets has a size; one that stands past its
  // end is empty.
  const std::optional<std::uint64_t> size = text.size();
  if (!size) return Failure{Failed::Read, EINVAL};
  scan->length = *size > start ? *size - start : 0;
  if (options.planFrames) {
    // A file that grows after this is refused when it is coded; one that
    // shrinks fails here.
    ValueLayout layout;
    HUFF_FORWARD_IF_FAILED(hzChooseValues(text, start, scan->length, options.values, options.crew, &layout));
    const bool values = !valuesLayoutNone(layout);
    HzScanOptions planned = options;
    if (values) planned.plan = hzValuesPlanOptions(layout, options.plan);
    ScanPlanner planner(planned, scan);
    scan->values = std::move(layout);
    const HzValuesView view(scan->values, start);
    const TextSource coded = values ? text.through(&view) : text;
    for (std::uint64_t done = 0; done < scan->length;) {
      const std::uint64_t take = std::min<std::uint64_t>(planner.windowBytes(), scan->length - done);
      HUFF_FORWARD_IF_FAILED(planner.add(coded, start + done, take));
      done += take;
    }
    HUFF_FORWARD_IF_FAILED(planner.finish());
    // The header holds the CRC-32 of the text itself, read once more after
    // the planning: the coding holds what it codes to the planner's, so a
    // text changed at any time since its planning is refused.
    if (values) HUFF_FORWARD_IF_FAILED(hzCrcOfText(text, start, scan->length, planner.crew(), &scan->crc));
    return {};
  }
  const BlockSeen seen{takeCrc, &scan->crc};
  BlockReader reader(text, start, SCAN_BLOCK, &seen);
  std::uint64_t read = 0;
  for (std::span<const std::uint8_t> block = reader.next(); !block.empty(); block = reader.next()) {
    byteCountAdd(&scan->counts, block);
    read += block.size();
  }
  if (reader.failed()) return Failure{Failed::Read, errno};
  // A file that shrank or grew since its size was taken is its bytes as read.
  scan->length = read;
  return {};
}

}  // namespace huff
