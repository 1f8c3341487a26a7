// The counting pass (see scan.h): one block reader, which takes the CRC of
// each block on its own thread as it reads, and the count (or the frame
// planner) and the copy of each block in turn.
#include "hz/scan.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "files/blockreader.h"
#include "huffman/bytecount.h"
#include "hz/crc32.h"

namespace huff {

constexpr std::size_t SCAN_BLOCK = std::size_t{1} << 18;

std::size_t hzKeptPlanBytes(unsigned threads) { return threads > 1 ? HZ_KEPT_PLAN_BYTES_THREADED : HZ_KEPT_PLAN_BYTES; }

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

// The bytes of a regular file from where it stands, or nothing for any other.
std::optional<std::uint64_t> regularRest(FileHandle text) {
  struct stat status {};
  const off_t at = ftello(text);
  if (at < 0 || fstat(fileno(text), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < at) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size - at);
}

// The frames of a regular file, a window at a time from the file itself.  A
// file that grows after this is refused when it is coded; one that shrinks
// fails here.
Failure planFromFile(FileHandle text, std::uint64_t bytes, HzFramePlanner* planner, std::size_t keptPlanBytes,
                      HzTextScan* scan) {
  bool keeping = true;
  const off_t start = ftello(text);
  for (std::uint64_t done = 0; done < bytes;) {
    const std::uint64_t take = std::min<std::uint64_t>(planner->windowBytes(), bytes - done);
    HUFF_FORWARD_IF_FAILED(planner->addAt(fileno(text), static_cast<std::uint64_t>(start) + done, take));
    takePlans(planner, keptPlanBytes, &keeping, scan);
    done += take;
  }
  HUFF_FORWARD_IF_FAILED(planner->finish());
  takePlans(planner, keptPlanBytes, &keeping, scan);
  scan->counts = planner->counts();
  scan->length = bytes;
  scan->crc = planner->textCrc();
  return {};
}

}  // namespace

Failure hzScanText(FileHandle text, FileHandle copy, HzTextScan* scan, bool planFrames, WorkCrew* crew,
                    std::size_t keptPlanBytes, const HzPlanOptions& plan) {
  *scan = HzTextScan{};
  scan->plan = plan;
  std::optional<WorkCrew> ownCrew;
  if (crew == nullptr) crew = &ownCrew.emplace(1);
  if (keptPlanBytes == HZ_KEPT_PLAN_FOR_THREADS) keptPlanBytes = hzKeptPlanBytes(crew->threads());
  std::optional<HzFramePlanner> planner;
  bool keeping = true;
  if (planFrames) planner.emplace(*crew, plan);
  if (const std::optional<std::uint64_t> rest = regularRest(text); planner && copy == nullptr && rest) {
    return planFromFile(text, *rest, &*planner, keptPlanBytes, scan);
  }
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
        return Failure{Failed::Write, errno};
      }
    }
    if (reader.failed()) return Failure{Failed::Read, errno};
  }
  scan->crc = crc;
  if (planner) {
    // Text handed in is read already: planning it cannot fail.
    (void)planner->finish();
    takePlans(&*planner, keptPlanBytes, &keeping, scan);
    scan->counts = planner->counts();
  }
  return {};
}

}  // namespace huff
