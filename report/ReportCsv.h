#pragma once

#include <string>
#include <string_view>

#include "Shift.h"

namespace quorvex::report {

// The kept records for a spreadsheet, one row each in report order under a row of column
// names: time;host;job;slot;port;serial;unit;exit;seconds. As a spreadsheet set to Russian
// opens it: `;` between fields, a decimal comma in the seconds, UTF-8 with a byte-order mark
// (without it the Cyrillic of a path arrives garbled). Line feeds end the rows (Windows'
// text output makes them CR LF).
std::string ReportCsv(const Shift& shift);

// One field: quoted when it holds `;`, a quote or a line break; one that begins with `=`, `+`,
// `-` or `@` (or a tab or CR, which some spreadsheets drop before looking) gets an apostrophe
// before it, so that no record can reach a spreadsheet as a formula.
std::string CsvField(std::string_view text);

}  // namespace quorvex::report
