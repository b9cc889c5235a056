#pragma once

namespace quorvex {

// How the units that ended since the counts were last cleared ended: a unit stopped or
// declined is neither good nor faulty, and is counted apart.
struct ShiftCounts {
  int passed = 0;
  int failed = 0;
  int stopped = 0;  // stopped (exit 3) or declined (exit 4)

  void Add(int exit) {
    if (exit == 0) {
      ++passed;
    } else if (exit == 3 || exit == 4) {
      ++stopped;
    } else {
      ++failed;
    }
  }
  [[nodiscard]] int Total() const { return passed + failed + stopped; }
  bool operator==(const ShiftCounts&) const = default;
};

}  // namespace quorvex
