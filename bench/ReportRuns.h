#pragma once

// quorvex-cli report over a year of a line's records, against `cat` reading the same file,
// in turns with a warm cache.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "Options.h"

namespace quorvex::bench {

struct ReportFigures {
  std::uintmax_t bytes = 0;
  std::size_t records = 0;
  double catSeconds = 0;     // median
  double reportSeconds = 0;  // median
  double ratio = 0;          // median of the rounds' report/cat
  long peakKilobytes = 0;    // the most a report run took
  // The same file through the report's reader in this process, once with each line parser.
  double fastReaderSeconds = 0;
  double portableReaderSeconds = 0;
};

// Writes a year's audit file into `folder` (300,000 station records with their sectors and
// logs, about 450 MB, a few records of other commands among them), then options.runs rounds
// of `cat FILE` and `quorvex-cli report --json FILE`, the order swapped every round. Every
// run must succeed, or Fail.
ReportFigures MeasureReport(const std::filesystem::path& cli, const std::filesystem::path& folder,
                            const Options& options);

void PrintReport(const ReportFigures& figures, double target);

}  // namespace quorvex::bench
