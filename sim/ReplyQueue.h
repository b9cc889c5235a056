#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace quorvex::sim {

// The loader's replies on their way to the host, each byte with the time it is due on the line.
// Replies the host does not read pile up here; beyond kLimit the line overruns and drops them.
class ReplyQueue {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLimit = 1u << 16;

  [[nodiscard]] bool Full() const { return bytes_.size() >= kLimit; }
  void Push(std::uint8_t byte, Clock::time_point due) { bytes_.push_back({byte, due}); }
  // Writes the bytes due by `now` to the non-blocking descriptor; false when it would block.
  // A write that fails otherwise drops them all: nobody is there to receive them.
  bool WriteDue(int fd, Clock::time_point now);
  void Clear() { bytes_.clear(); }

  [[nodiscard]] bool Empty() const { return bytes_.empty(); }
  // When the first and the last byte queued are due; only while not Empty().
  [[nodiscard]] Clock::time_point FirstDue() const { return bytes_.front().due; }
  [[nodiscard]] Clock::time_point LastDue() const { return bytes_.back().due; }

 private:
  struct Byte {
    std::uint8_t value;
    Clock::time_point due;
  };
  std::deque<Byte> bytes_;
};

}  // namespace quorvex::sim
