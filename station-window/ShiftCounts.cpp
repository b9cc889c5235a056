/*
 * Keeps a shift's counts for the whole station and for each slot, and stores them as text values
 * under the station settings key. Add grows the slot list on demand. LoadShiftCounts reads the
 * start time, the station counts and one line per slot, and gives nothing if any part is missing
 * or unreadable. SaveShiftCounts writes the same three values in that form.
 */
#include "ShiftCounts.h"

#include <sstream>

#include "StationSettings.h"

namespace quorvex {
namespace {

const char* const kValueSince = "CountsSince";      // seconds since 1970, UTC
const char* const kValueCounts = "Counts";          // "passed failed stopped"
const char* const kValueSlotCounts = "SlotCounts";  // the same, one slot a line

std::string Written(const station::Counts& counts) {
  return std::to_string(counts.passed) + ' ' + std::to_string(counts.failed) + ' ' +
         std::to_string(counts.stopped);
}

std::optional<station::Counts> Read(const std::string& text) {
  std::istringstream in(text);
  station::Counts counts;
  // Anything after the three numbers is ignored.
  if (!(in >> counts.passed >> counts.failed >> counts.stopped)) return std::nullopt;
  // A negative count is treated as unreadable.
  if (counts.passed < 0 || counts.failed < 0 || counts.stopped < 0) return std::nullopt;
  return counts;
}

}  // namespace

void ShiftCounts::Add(int slot, int exit) {
  station.Add(exit);
  // A slot below 1 counts toward the station total only.
  if (slot < 1) return;
  // Example: slot 3 added to an empty list resizes it to 3, and slots 1 and 2 start at zero
  // counts.
  if (slots.size() < static_cast<std::size_t>(slot)) slots.resize(static_cast<std::size_t>(slot));
  slots[static_cast<std::size_t>(slot) - 1].Add(exit);
}

station::Counts ShiftCounts::OfSlot(int slot) const {
  // A slot never counted reads as zero counts.
  if (slot < 1 || static_cast<std::size_t>(slot) > slots.size()) return {};
  return slots[static_cast<std::size_t>(slot) - 1];
}

ShiftCounts FreshShiftCounts() {
  ShiftCounts counts;
  // Whole seconds, so a save and load of the start time gives back the same value.
  counts.since = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return counts;
}

std::optional<ShiftCounts> LoadShiftCounts(RegistryAccessor& store) {
  if (!store.KeyExists(kStationSettingsKey) || !store.OpenKey(kStationSettingsKey, false)) {
    return std::nullopt;
  }
  ShiftCounts counts;
  std::istringstream since(store.ReadString(kValueSince));
  long long seconds = 0;
  // A missing or non-numeric start time fails the whole load.
  if (!(since >> seconds)) return std::nullopt;
  counts.since = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  const std::optional<station::Counts> station = Read(store.ReadString(kValueCounts));
  if (!station) return std::nullopt;
  counts.station = *station;
  std::istringstream slots(store.ReadString(kValueSlotCounts));
  // An empty value gives no slots, and the newline Save puts after the last slot adds no empty
  // line.
  for (std::string line; std::getline(slots, line);) {
    const std::optional<station::Counts> slot = Read(line);
    if (!slot) return std::nullopt;
    counts.slots.push_back(*slot);
  }
  return counts;
}

bool SaveShiftCounts(RegistryAccessor& store, const ShiftCounts& counts, std::string* error) {
  // A RegistryError from any write becomes the error text, and false is returned.
  try {
    if (!store.OpenKey(kStationSettingsKey, true)) {
      *error = FailedToSetMessage(kStationSettingsKey);
      return false;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(counts.since.time_since_epoch()).count();
    store.WriteString(kValueSince, std::to_string(seconds));
    store.WriteString(kValueCounts, Written(counts.station));
    std::string slots;
    // One line per slot in slot order, so line n is read back as slot n.
    for (const station::Counts& slot : counts.slots) slots += Written(slot) + '\n';
    store.WriteString(kValueSlotCounts, slots);
  } catch (const RegistryError& failure) {
    *error = failure.what();
    return false;
  }
  return true;
}

}  // namespace quorvex
