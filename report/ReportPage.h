#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "Shift.h"
#include "ShiftFigures.h"

namespace quorvex::report {

// The report as one self-contained HTML page, in Russian: the counts, and charts of the yield
// per hour, the failures per slot and the spread of seconds per unit, each with its numbers
// beside it for print; A4 on paper. Chart.js and the data are inline, so the page draws on a
// PC without internet. Once its charts have drawn, the page marks its body with
// data-charts="drawn" (a headless browser checks that).
std::string ReportPage(const Shift& shift, const ShiftFigures& figures);

// The classes of a histogram of the passed units' seconds: at most 12, of equal width, from
// the least to the most; one when all took the same time.
struct SpreadBin {
  double from = 0;
  double to = 0;
  int units = 0;
};
std::vector<SpreadBin> SecondsSpread(std::span<const double> seconds);
// A few seconds written out.
inline std::vector<SpreadBin> SecondsSpread(std::initializer_list<double> seconds) {
  return SecondsSpread(std::span<const double>(seconds.begin(), seconds.size()));
}

}  // namespace quorvex::report
