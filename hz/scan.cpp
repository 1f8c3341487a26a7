// The counting pass (see scan.h): one block reader, which takes the CRC of
// each block on its own thread as it reads, and the count (or the frame
// planner) and the copy of each block in turn.
#include "hz/scan.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "files/blockreader.h"
#include "huffman/bytecount.h"
#include "hz/crc32.h"
#include "hz/parallel.h"

namespace huff {

constexpr std::size_t SCAN_BLOCK = std::size_t{1} << 18;

std::size_t hzKeptPlanBytes() { return hzThreadCount() > 1 ? HZ_KEPT_PLAN_BYTES_THREADED : HZ_KEPT_PLAN_BYTES; }

namespace {

void takeCrc(void* context, std::span<const std::uint8_t> block) {
  auto* crc = static_cast<std::uint32_t*>(context);
  *crc = crc32Update(*crc, block);
}

// Window plans as they come: kept while they fit, counted always.
void takePlans(HzFramePlanner* planner, std::size_t keptPlanBytes, bool* keeping, HzTextScan* scan) {
  while (planner->hasPlan()) {
    const HzFramePlan window = planner->takePlan();
    scan->frameBytes += window.frameBytes;
    if (*keeping && scan->frames.memoryBytes() + window.memoryBytes() > keptPlanBytes) *keeping = false;
    if (*keeping) scan->frames.append(window);
  }
}

}  // namespace

HzResult hzScanText(FileHandle text, FileHandle copy, HzTextScan* scan, bool planFrames, std::size_t keptPlanBytes,
                    const HzPlanOptions& plan) {
  *scan = HzTextScan{};
  scan->plan = plan;
  std::optional<HzFramePlanner> planner;
  bool keeping = true;
  if (planFrames) planner.emplace(plan);
  std::uint32_t crc = 0;
  const BlockSeen seen{takeCrc, &crc};
  {
    BlockReader reader(text, SCAN_BLOCK, &seen);
    for (std::span<const std::uint8_t> block = reader.next(); !block.empty(); block = reader.next()) {
      // The planner counts the pieces, and the whole is their sum.
      if (planner) {
        planner->add(block);
        takePlans(&*planner, keptPlanBytes, &keeping, scan);
      } else {
        byteCountAdd(&scan->counts, block);
      }
      scan->length += block.size();
      if (copy != nullptr && std::fwrite(block.data(), 1, block.size(), copy) != block.size()) {
        return HzResult{HzFault::Write, errno};
      }
    }
    if (reader.failed()) return HzResult{HzFault::Read, errno};
  }
  scan->crc = crc;
  if (planner) {
    planner->finish();
    takePlans(&*planner, keptPlanBytes, &keeping, scan);
    scan->counts = planner->counts();
  }
  return {};
}

}  // namespace huff
