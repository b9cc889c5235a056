#pragma once

#include <string>

#include "ShiftFigures.h"

namespace quorvex::report {

// The report as one JSON object, its fields in this order: records, skipped, passed, failed,
// stopped, first_pass_yield, slots [{host, slot, units, passed, failed, stopped}], hours
// [{hour, units, passed}], seconds {median, p90} (null without passed units).
std::string ReportJson(const ShiftFigures& figures);

}  // namespace quorvex::report
