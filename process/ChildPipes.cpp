/*
 * Moves data between this process and one child over up to three pipe ends. Take installs the ends
 * and makes stdin and stderr non-blocking. The owner's wait loop calls Service, which polls stdin
 * for room and stderr for data and hands off to WriteInput and ReadErrors. ReadLine polls stdout
 * on its own, up to a deadline, keeping a partial line in pending_ between calls.
 */
#include "ChildPipes.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "PipeEnds.h"

namespace quorvex::process {

// stdout is closed here separately because CloseInputAndErrors leaves it open.
ChildPipes::~ChildPipes() {
  CloseFd(&stdoutRead_);
  CloseInputAndErrors();
}

void ChildPipes::Take(int stdoutRead, int stderrRead, int stdinWrite, std::string input) {
  stdoutRead_ = stdoutRead;
  stderrRead_ = stderrRead;
  // Non-blocking, so ReadErrors returns on EAGAIN instead of waiting for the child's next write.
  if (stderrRead_ >= 0) SetNonBlocking(stderrRead_);
  stdinWrite_ = stdinWrite;
  input_ = stdinWrite_ >= 0 ? std::move(input) : std::string();
  inputWritten_ = 0;
  errorHead_.clear();
  if (stdinWrite_ >= 0) {
    SetNonBlocking(stdinWrite_);
    // With nothing to write, the end is closed at once, so the child's first read of stdin meets
    // end of file.
    if (input_.empty()) CloseInput();
  }
}

std::optional<std::string> ChildPipes::ReadLine(Clock::time_point deadline) {
  for (;;) {
    // Lines already buffered are handed out before any read, so one read that brought several
    // lines serves several calls.
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (stdoutRead_ < 0) return std::nullopt;
    // Rounded up, so 0.4 ms left becomes a 1 ms poll; the call gives up only once the deadline has
    // truly passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{stdoutRead_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[512];
    const ssize_t n = ::read(stdoutRead_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of file: the child closed its stdout.
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void ChildPipes::CloseStdout() {
  CloseFd(&stdoutRead_);
  pending_.clear();
}

void ChildPipes::CloseInput() {
  CloseFd(&stdinWrite_);
  input_.clear();
  inputWritten_ = 0;
}

void ChildPipes::CloseInputAndErrors() {
  CloseInput();
  CloseFd(&stderrRead_);
}

void ChildPipes::WriteInput() {
  // inputWritten_ records how far the input got, so the next Service resumes mid-input after a
  // full pipe.
  while (stdinWrite_ >= 0 && inputWritten_ < input_.size()) {
    const ssize_t n = WriteWithoutSigpipe(stdinWrite_, input_.data() + inputWritten_,
                                          input_.size() - inputWritten_);
    if (n < 0 && errno == EINTR) continue;
    // Returning here keeps stdin open for the next POLLOUT.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the pipe is full
    if (n <= 0) break;  // EPIPE: the child will read no more, which is its own business
    inputWritten_ += static_cast<std::size_t>(n);
  }
  // Reached once all input is written or a write failed; either way stdin is closed.
  CloseInput();
}

void ChildPipes::ReadErrors() {
  // Bounded, for a child (or one it started) that keeps writing as fast as this reads.
  for (int round = 0; stderrRead_ >= 0 && round < 64; ++round) {
    char buffer[4096];
    const ssize_t n = ::read(stderrRead_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      CloseFd(&stderrRead_);
      return;
    }
    // Once the head holds kErrorHeadBytes, room is 0 and further bytes are read only to be
    // discarded. For example, with 4000 bytes held and 200 read, 96 are kept.
    const std::size_t room = kErrorHeadBytes - errorHead_.size();
    errorHead_.append(buffer, std::min(room, static_cast<std::size_t>(n)));
  }
  // Reached only after 64 full reads without EAGAIN, that is, while the child floods stderr.
  if (errorHead_.size() >= kErrorHeadBytes) nextDrain_ = Clock::now() + kDrainEvery;
}

void ChildPipes::Service(Clock::time_point until) {
  pollfd fds[2];
  nfds_t count = 0;
  if (stdinWrite_ >= 0) fds[count++] = {stdinWrite_, POLLOUT, 0};
  const auto now = Clock::now();
  if (stderrRead_ >= 0) {
    // Before the drain is due, stderr is left out and the wait is cut short to end when it is due.
    if (now >= nextDrain_) {
      fds[count++] = {stderrRead_, POLLIN, 0};
    } else {
      until = std::min(until, nextDrain_);  // stderr waits for its next drain
    }
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
  const int ready = ::poll(
      fds, count, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count())));
  if (ready <= 0) return;  // the time is up, or EINTR: the caller's loop comes back
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    // revents also reports POLLERR and POLLHUP, so a child that stopped reading leads here too,
    // and the failing write closes stdin.
    if (fds[i].fd == stdinWrite_) WriteInput();
    if (fds[i].fd == stderrRead_) ReadErrors();
  }
}

}  // namespace quorvex::process
