/*
 * Sends the due bytes at the front of the queue in one write of at most 4096.
 */
#include "ReplyQueue.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace quorvex::sim {

bool ReplyQueue::WriteDue(int fd, Clock::time_point now) {
  std::array<std::uint8_t, 4096> chunk{};
  std::size_t count = 0;
  // Stops at the first byte not yet due, even when a later one is due.
  for (auto it = bytes_.begin(); it != bytes_.end() && it->due <= now && count < chunk.size();
       ++it) {
    chunk[count++] = it->value;
  }
  if (count == 0) return true;
  const ssize_t n = ::write(fd, chunk.data(), count);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  if (n < 0 && errno == EINTR) return true;
  if (n < 0) {
    bytes_.clear();
    return true;
  }
  // A short write leaves the unwritten rest queued, in order.
  bytes_.erase(bytes_.begin(), bytes_.begin() + n);
  return true;
}

}  // namespace quorvex::sim
