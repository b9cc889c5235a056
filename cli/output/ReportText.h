#pragma once

#include <cstddef>
#include <string>

#include "Shift.h"

namespace quorvex::cli {

// The report for people: a table per job (the counts, first-pass yield, per slot with the
// worst marked, per UTC hour, seconds per passed unit), in Russian as the station's own
// counts are. Every line is cut to `columns` when that is not 0.
std::string ReportText(const report::Shift& shift, std::size_t columns);

}  // namespace quorvex::cli
