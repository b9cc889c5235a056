#include "TransferProgress.h"

#include <utility>

#include "Device.h"
#include "FirmwareImage.h"

namespace quorvex {

std::optional<TransferProgress::Step> TransferProgress::Set(int position) {
  switch (state_) {
    case State::Idle:
      if (position != 0) return std::nullopt;
      state_ = State::Running;
      blocks_ = 0;
      stopSeen_ = false;
      blockSent_ = false;
      position_ = 0;
      return Step{0, 0, false};
    case State::Running: {
      const std::size_t bytes = blocks_ * kImageBlock;
      const bool afterBlock = std::exchange(blockSent_, false);
      // Stopped, or the stream ended early: this is the 0 the transfer returns with, and the
      // next 0 starts another transfer. After the last block the return's 0 is still to come.
      const bool returned = stopSeen_ || !afterBlock;
      if (returned || bytes >= kFirmwareSize) {
        state_ = returned ? State::Idle : State::Ended;
        return Step{bytes >= kFirmwareSize ? 100 : position_, bytes, true};
      }
      if (position == position_) return std::nullopt;  // one report a percent is plenty
      position_ = position;
      return Step{position, bytes, false};
    }
    case State::Ended:                          // every block out, the finish request under way
      if (position == 0) state_ = State::Idle;  // the transfer has returned
      return std::nullopt;
  }
  return std::nullopt;
}

void TransferProgress::BlockSent(bool stopping) {
  ++blocks_;
  blockSent_ = true;
  stopSeen_ = stopSeen_ || stopping;
}

}  // namespace quorvex
