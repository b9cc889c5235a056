#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "RegistryAccessor.h"
#include "Station.h"

namespace quorvex {

// A shift's units as the station window counts them: for the station and for each slot, since
// the counts were last reset. Kept in the window's settings, so that a window started again
// (a PC restarted mid-shift) goes on counting the same shift.
struct ShiftCounts {
  station::Counts station;
  std::vector<station::Counts> slots;  // by slot, from slot 1; a slot without a unit may be absent
  // The last reset, to the second (the records' own precision): the shift's report starts here.
  std::chrono::system_clock::time_point since;

  // Counts one more unit of `slot` (from 1) that ended with `exit`.
  void Add(int slot, int exit);
  [[nodiscard]] station::Counts OfSlot(int slot) const;
};

// Counts from zero as of now.
[[nodiscard]] ShiftCounts FreshShiftCounts();

// What the store holds; nothing when it has no counts (a window never started here), or they
// cannot be read.
[[nodiscard]] std::optional<ShiftCounts> LoadShiftCounts(RegistryAccessor& store);
// False with *error set when the store cannot be written.
bool SaveShiftCounts(RegistryAccessor& store, const ShiftCounts& counts, std::string* error);

}  // namespace quorvex
