#pragma once

#include <string_view>

namespace quorvex::report {

// Chart.js (Debian's libjs-chart.js, minified), built into the program at build time.
std::string_view ChartJs();

}  // namespace quorvex::report
