#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Job.h"
#include "Station.h"
#include "StationSettings.h"

namespace quorvex {

// The slots a job runs on: false with *error set (for the operator, in Russian) when there
// are none to run on.
using SlotSource = std::function<bool(const station::Job& job,
                                      std::vector<station::SlotSpec>* slots, std::string* error)>;

// The job's own slots, each shown by its port's name (ttyUSB0), usb: and usb-path: as written.
bool JobSlots(const station::Job& job, std::vector<station::SlotSpec>* slots, std::string* error);

// Said when a job names no slots and none are chosen in the settings.
QString NoSlotsText();

// Where a job's slots come from when it names none: the settings, or the slot source itself
// (the simulated instruments make their own).
enum class SlotsOrigin { Settings, Source };

// The slots must be chosen in the settings before this job can run.
[[nodiscard]] bool NeedsChosenSlots(const station::Job& job, const StationSettings& settings,
                                    SlotsOrigin origin);

// The job as it runs: the settings' slots and hook where the job names none. Nothing when the
// job names no slots and the settings hold none either (NeedsChosenSlots).
[[nodiscard]] std::optional<station::Job> JobToRun(const station::Job& job,
                                                   const StationSettings& settings,
                                                   SlotsOrigin origin);

// The line above the tiles: the job's file, its slots and its hook, each with where it comes
// from, and that the hook is not run when the units are simulated. For a job not opened yet,
// where to open one.
[[nodiscard]] QString RunDescription(const station::Job* job, const StationSettings& settings,
                                     SlotsOrigin origin, bool simulated);

}  // namespace quorvex
