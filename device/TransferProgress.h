#pragma once

#include <cstddef>
#include <optional>

namespace quorvex {

// What an operator without a progress bar of its own makes of the image transfer's calls:
// the transfer sets the bar to 0 as it starts, moves it once after each block, and sets it to
// 0 again when it returns (after the finish request, or at once when stopped). The end is
// reported once, whether the last block went out, the run was stopped, or the stream ended
// early (a silent loader: the bar is set without a block sent just before).
class TransferProgress {
 public:
  struct Step {
    int percent = 0;
    std::size_t bytes = 0;  // sent so far
    bool ended = false;     // the transfer is over; `bytes` is what went out
    bool operator==(const Step&) const = default;
  };

  // The bar set to `position`: the step to report, or nothing (the bar set outside a
  // transfer, or to the percent it already shows).
  std::optional<Step> Set(int position);
  // A block went out; `stopping`: the operator has asked the run to stop.
  void BlockSent(bool stopping);

 private:
  enum class State { Idle, Running, Ended };
  State state_ = State::Idle;
  bool stopSeen_ = false;
  bool blockSent_ = false;  // a block went out since the bar was last set
  int position_ = 0;
  std::size_t blocks_ = 0;
};

}  // namespace quorvex
