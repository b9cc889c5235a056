#pragma once

#include <string>

#include "Shift.h"

namespace quorvex::report {

// Reads the audit file at `auditPath`, keeps the station records `selection` asks for and
// writes their page (ReportPage) to `pagePath`, whole or not at all. False with *error saying
// which file and why. The station window's «Отчёт смены».
bool WriteShiftPage(const std::string& auditPath, const Selection& selection,
                    const std::string& pagePath, std::string* error);

}  // namespace quorvex::report
