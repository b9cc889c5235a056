#pragma once

#include <chrono>
#include <optional>

#include "InstrumentOptions.h"

namespace quorvex::sim {

// When the slot turns while units come and go: unit 1 is on the slot from the start, leaves when
// its present period is over, the next one arrives when the absent period is over, and so on.
// Without units coming and going the slot never turns.
class UnitSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Turn { kNone, kUnitLeaves, kUnitArrives };

  UnitSchedule() = default;
  UnitSchedule(ComeAndGo periods, Clock::time_point start)
      : periods_(periods), next_(start + periods.present) {}

  // When the slot turns next; the clock's end when it never does.
  [[nodiscard]] Clock::time_point NextTurn() const {
    return periods_ ? next_ : Clock::time_point::max();
  }

  // The turn due by `now`, if any. The one after it stays on the schedule unless serving fell
  // behind by a whole period; then it comes a full period from now, so that a stalled machine
  // shortens no unit's presence or absence to nothing.
  Turn Take(Clock::time_point now) {
    if (!periods_ || now < next_) return Turn::kNone;
    present_ = !present_;
    const std::chrono::milliseconds period = present_ ? periods_->present : periods_->absent;
    const Clock::time_point scheduled = next_ + period;
    next_ = scheduled > now ? scheduled : now + period;
    return present_ ? Turn::kUnitArrives : Turn::kUnitLeaves;
  }

 private:
  std::optional<ComeAndGo> periods_;
  bool present_ = true;
  Clock::time_point next_{};
};

}  // namespace quorvex::sim
