#pragma once

#include <string_view>

#include "StationWords.h"

namespace quorvex {

// The station's own remarks and the causes it shows, in the operator's language. The records
// keep the command line's words: a line's scripts read them from both.
station::StationWords RussianStationWords();

// A slot's note is the complaint of the job's hook (a lamp, a label printer, the line's MES
// that failed), as against the station's other remarks about the slot.
[[nodiscard]] bool IsHookComplaint(std::string_view note);

}  // namespace quorvex
