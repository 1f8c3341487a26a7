// Packing a stream a window at a time (see windows.h).
#include "hz/windows.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "common/rawbuffer.h"
#include "common/textsource.h"
#include "files/growingoutput.h"
#include "hz/crc32.h"
#include "hz/pack.h"
#include "hz/scan.h"
#include "hz/seektable.h"
#include "hz/treechoice.h"

namespace huff {

namespace {

// A window read in, and its member once packed.
struct Window {
  RawBuffer text;
  std::size_t length = 0;
  std::vector<std::uint8_t> member;
  std::uint32_t crc = 0;
  Failure outcome{};
};

// Fills the window from fd up to its size or the end of the input; false
// at the end of the input (the window may still hold the last bytes).
Failure readWindow(int fd, Window* window, bool* ended) {
  *ended = false;
  window->length = 0;
  const std::size_t size = window->text.size();
  while (window->length < size) {
    const ssize_t got = read(fd, window->text.data() + window->length, size - window->length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failure{Failed::Read, errno};
    if (got == 0) {
      *ended = true;
      return {};
    }
    window->length += static_cast<std::size_t>(got);
  }
  return {};
}

// The member of a window, packed as a text of its own on crew.
void packWindow(Window* window, const HzWindowOptions& options, WorkCrew& crew) {
  window->member.clear();
  const TextSource text = TextSource::ofMemory(std::span<const std::uint8_t>(window->text.data(), window->length));
  const bool framed = options.asked == HzTreeKind::Framed;
  HzScanOptions scanOptions;
  scanOptions.count = !framed;
  scanOptions.crew = &crew;
  scanOptions.values = framed ? options.values : hzValuesAsIs();
  HzTextScan scan;
  window->outcome = hzScanText(text, 0, &scan, scanOptions);
  if (window->outcome.failed()) return;
  window->crc = crc32Update(0, std::span<const std::uint8_t>(window->text.data(), window->length));
  HzTreeChoice choice;
  window->outcome = hzChooseTree(scan, options.asked, *options.fileTree, &choice);
  if (window->outcome.failed()) return;
  // A table that is asked for goes with frames, whatever a short window would take.
  if (options.table == HzSeekTableRule::Always && framed) choice.kind = HzTreeKind::Framed;
  GrowingOutput<std::vector<std::uint8_t>> member(&window->member);
  std::uint64_t packed = 0;
  window->outcome = hzPack(text, 0, scan, choice, options.plan, OutputTarget(&member), crew, nullptr, &packed);
}

Failure writeAll(FileHandle out, std::span<const std::uint8_t> bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
    return Failure{Failed::Write, errno};
  }
  if (std::fflush(out) != 0) return Failure{Failed::Write, errno};
  return {};
}

// The windows of a stream in flight: read into a free slot, packed, and
// written in the order they were read.  Every thread of the crew runs the
// same loop and does whatever is there to do, packing before reading, so
// that a window is packed as soon as it is whole and written as soon as
// those before it are; one thread reads at a time, and one writes.  So no
// thread ever waits on a job that may not be running, and one thread alone
// reads, packs and writes each window in turn.
class WindowFlow {
 public:
  WindowFlow(int text, FileHandle out, const HzWindowOptions& options, std::size_t slots, std::uint64_t windowBytes,
             HzWindowTotals* totals)
      : text_(text), out_(out), options_(options), slots_(slots), totals_(totals) {
    for (Slot& slot : slots_) slot.window.text.resize(static_cast<std::size_t>(windowBytes));
  }

  // The loop of one thread; the caller's (thread 0) tells the progress.
  void run(unsigned thread, WorkCrew* crew) {
    std::unique_lock<std::mutex> hold(lock_);
    while (!failure_.failed()) {
      if (thread == 0) report(hold);
      if (Slot* ready = first(State::Ready)) {
        ready->state = State::Packing;
        hold.unlock();
        Window& window = ready->window;
        try {
          if (crew != nullptr) {
            packWindow(&window, options_, *crew);
          } else {
            WorkCrew alone(1);
            packWindow(&window, options_, alone);
          }
        } catch (...) {
          window.outcome = Failure{Failed::OutOfMemory};
        }
        hold.lock();
        ready->state = State::Packed;
        if (window.outcome.failed()) fail(window.outcome);
        writeInOrder(hold);
      } else if (Slot* free = reading_ || ended_ ? nullptr : lastFreed()) {
        reading_ = true;
        free->state = State::Reading;
        hold.unlock();
        bool ended = false;
        const Failure read = readWindow(text_, &free->window, &ended);
        hold.lock();
        reading_ = false;
        ended_ = ended;
        // An empty text is packed as one: it still makes a member.
        if (read.failed()) {
          free->state = State::Free;
          fail(read);
        } else if (free->window.length > 0 || (ended && read_ == 0)) {
          free->state = State::Ready;
          free->number = read_++;
        } else {
          free->state = State::Free;
        }
      } else if (ended_ && !reading_ && written_ == read_) {
        break;
      } else {
        changed_.wait(hold);
        continue;
      }
      changed_.notify_all();
    }
    changed_.notify_all();
  }

  const Failure& failure() const { return failure_; }
  const HzSeekTableMaker& units() const { return units_; }

 private:
  enum class State { Free, Reading, Ready, Packing, Packed };
  struct Slot {
    Window window;
    State state = State::Free;
    std::uint64_t number = 0;  // in the order read
    std::uint64_t freed = 0;   // when it was last freed, 0 for never
  };

  // The slot of the earliest window in state, or null.
  Slot* first(State state) {
    Slot* found = nullptr;
    for (Slot& slot : slots_) {
      if (slot.state == state && (found == nullptr || slot.number < found->number)) found = &slot;
    }
    return found;
  }

  // The free slot that was freed last, so that the slots in use are as few
  // as the windows in flight need, and the others' memory is never touched.
  Slot* lastFreed() {
    Slot* found = nullptr;
    for (Slot& slot : slots_) {
      if (slot.state == State::Free && (found == nullptr || slot.freed > found->freed)) found = &slot;
    }
    return found;
  }

  void fail(const Failure& failure) {
    if (!failure_.failed()) failure_ = failure;
  }

  // The windows packed that come next, written by one thread at a time.
  void writeInOrder(std::unique_lock<std::mutex>& hold) {
    while (!writing_ && !failure_.failed()) {
      Slot* next = nullptr;
      for (Slot& slot : slots_) {
        if (slot.state == State::Packed && slot.number == written_) next = &slot;
      }
      if (next == nullptr) return;
      writing_ = true;
      hold.unlock();
      const Window& window = next->window;
      const Failure wrote = writeAll(out_, window.member);
      hold.lock();
      writing_ = false;
      if (wrote.failed()) {
        fail(wrote);
        return;
      }
      units_.add(window.member.size(), window.length, window.crc, true);
      totals_->text += window.length;
      totals_->packed += window.member.size();
      next->state = State::Free;
      next->freed = ++written_;
    }
  }

  // What was written since the last report, told on the caller's thread.
  void report(std::unique_lock<std::mutex>& hold) {
    const std::uint64_t done = totals_->text;
    if (done == reported_) return;
    reported_ = done;
    hold.unlock();
    codecProgressReport(options_.progress, done);
    hold.lock();
  }

  int text_;
  FileHandle out_;
  const HzWindowOptions& options_;
  std::vector<Slot> slots_;
  HzWindowTotals* totals_;
  HzSeekTableMaker units_;
  std::mutex lock_;
  std::condition_variable changed_;
  Failure failure_{};
  bool reading_ = false;
  bool writing_ = false;
  bool ended_ = false;
  std::uint64_t read_ = 0;      // windows read
  std::uint64_t written_ = 0;   // windows written
  std::uint64_t reported_ = 0;  // text told to the progress
};

}  // namespace

Failure hzPackWindows(int text, FileHandle out, WorkCrew& crew, const HzWindowOptions& options,
                      HzWindowTotals* totals) {
  *totals = HzWindowTotals{};
  const bool fitted = options.asked == HzTreeKind::Fitted;
  // A window carried whole is packed with the whole crew, one at a time
  // (with one slot more, read while it is packed); others one a thread.
  const unsigned threads = fitted ? 1 : std::min(crew.threads(), HZ_WINDOWS_AT_ONCE);
  WindowFlow flow(text, out, options, threads + 1, fitted ? HZ_WINDOW_BYTES_FITTED : HZ_WINDOW_BYTES, totals);
  if (threads == 1) {
    flow.run(0, &crew);
  } else {
    crew.run(threads, [&](std::size_t, unsigned thread) { flow.run(thread, nullptr); });
  }
  HUFF_FORWARD_IF_FAILED(flow.failure());
  codecProgressReport(options.progress, totals->text);
  const HzSeekTableMaker& units = flow.units();
  const std::uint64_t tableBytes = hzSeekTableBytes(units.units().size());
  const bool table = options.table == HzSeekTableRule::Always ||
                     (options.table == HzSeekTableRule::WherePays && options.asked == HzTreeKind::Framed &&
                      hzSeekTablePays(tableBytes, totals->packed + tableBytes));
  if (table && units.sound()) {
    const std::vector<std::uint8_t> bytes = hzEncodeSeekTable(units.units());
    HUFF_FORWARD_IF_FAILED(writeAll(out, bytes));
    totals->packed += bytes.size();
  }
  return {};
}

}  // namespace huff
