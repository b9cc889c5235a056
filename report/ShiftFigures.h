#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LargeBuffers.h"
#include "Shift.h"

namespace quorvex::report {

// A year's passed units' seconds: megabytes, in huge pages.
using PassedSeconds = std::vector<double, LargeAllocator<double>>;

// One slot of one station PC.
struct SlotFigures {
  std::string host;
  std::int64_t slot = 0;
  int units = 0;  // every record of the slot
  int passed = 0;
  int failed = 0;
  int stopped = 0;
};

// One UTC hour that has records.
struct HourFigures {
  std::string hour;  // YYYY-MM-DDTHH
  int units = 0;     // every record of the hour
  int passed = 0;
};

// What a line lead asks of a shift.
struct ShiftFigures {
  std::size_t records = 0;
  std::size_t skipped = 0;
  int passed = 0;   // exit 0
  int failed = 0;   // exit 1
  int stopped = 0;  // exit 3 (stopped) or 4 (declined)
  // Of the numbers that have a passed or failed record, the share whose first such record
  // passed; nothing when no record has a number.
  std::optional<double> firstPassYield;
  int numbers = 0;                 // how many numbers that share is of
  std::vector<SlotFigures> slots;  // by host, then slot
  std::vector<HourFigures> hours;  // in time order
  // Of the passed units' seconds: the median (of an even count, the mean of the middle two)
  // and the 90th percentile by nearest rank; nothing without a passed unit.
  std::optional<double> medianSeconds;
  std::optional<double> p90Seconds;
  PassedSeconds passedSeconds;  // in no particular order, for the page's spread
};

// The figures of the shift's records, or of those of one job (`job`: its name's id).
ShiftFigures FiguresOf(const Shift& shift, std::optional<std::uint32_t> job = std::nullopt);

// The slot that fails the most: the largest share of failures among slots with a failure,
// more failures first on a tie, then the first in order; nothing when no slot failed a unit.
std::optional<std::size_t> WorstSlot(const ShiftFigures& figures);

}  // namespace quorvex::report
