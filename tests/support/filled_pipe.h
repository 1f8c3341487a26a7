// A pipe that a thread of its own fills with bytes and then closes, as a
// producer does: the read end is the test's, for the code that reads a pipe.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

namespace testsupport {

class FilledPipe {
 public:
  // Written a piece of at most piece bytes at a time.
  explicit FilledPipe(std::span<const std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes.begin(), bytes.end()) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    readEnd_ = ends[0];
    writer_ = std::thread([this, piece, fd = ends[1]] {
      // A reader that stops early ends the writing with EPIPE, not the test with SIGPIPE.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      for (std::size_t done = 0; done < bytes_.size();) {
        const ssize_t wrote = ::write(fd, bytes_.data() + done, std::min(bytes_.size() - done, piece));
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      close(fd);
    });
  }
  ~FilledPipe() {
    if (readEnd_ >= 0) close(readEnd_);
    if (writer_.joinable()) writer_.join();
  }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;
  int fd() const { return readEnd_; }  // -1 when no pipe could be made

 private:
  std::vector<std::uint8_t> bytes_;
  int readEnd_ = -1;
  std::thread writer_;
};

}  // namespace testsupport
