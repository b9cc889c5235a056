// quorvex-cli report: a shift's figures from the station records of audit files, as a table,
// JSON, CSV or a page of charts.
#include <string>
#include <vector>

#include "AuditLog.h"
#include "Commands.h"
#include "ExitCode.h"
#include "JobPath.h"
#include "Output.h"
#include "RecordLine.h"
#include "ReportCsv.h"
#include "ReportJson.h"
#include "ReportPage.h"
#include "ReportText.h"
#include "Shift.h"
#include "ShiftFigures.h"
#include "StandardStreams.h"
#include "Terminal.h"
#include "WholeFile.h"

namespace quorvex::cli {

int RunReport(const GlobalOptions& options, const ReportOptions& asked) {
  if (options.json && asked.csv) {
    Error("--json and --csv cannot be given together");
    return kExitBadInput;
  }
  report::Selection selection;
  if (asked.job) selection.job = report::NormalJobPath(AbsolutePath(*asked.job));
  const auto parsed = [](const char* name, const std::optional<std::string>& text,
                         std::optional<report::Instant>* bound) {
    if (!text) return true;
    std::string problem;
    *bound = report::ParseBoundTime(*text, &problem);
    if (!*bound) Error(std::string(name) + ": " + problem);
    return bound->has_value();
  };
  if (!parsed("--since", asked.since, &selection.since) ||
      !parsed("--until", asked.until, &selection.until)) {
    return kExitBadInput;
  }

  // Every file is read before anything is written: one that cannot be read leaves no half
  // report behind.
  report::Shift shift(selection);
  for (const std::string& file : asked.files) {
    std::string error;
    if (!shift.Read(file, report::MakeFastLineParser, &error)) {
      Error("cannot read the audit file " + file + ": " + error);
      return kExitBadInput;
    }
  }
  shift.Sort();

  const report::ShiftFigures figures = report::FiguresOf(shift);
  if (asked.html) {
    const std::string page = report::ReportPage(shift, figures);
    std::error_code error;
    if (!WriteWholeFile(*asked.html, reinterpret_cast<const std::uint8_t*>(page.data()),
                        page.size(), &error)) {
      Error("cannot write the page " + *asked.html + ": " + error.message());
      return kExitBadInput;
    }
  }
  if (options.json) {
    WriteStandard(StandardStream::Out, report::ReportJson(figures) + "\n");
  } else if (asked.csv) {
    WriteStandard(StandardStream::Out, report::ReportCsv(shift));
  } else {
    // Cut to the window like the station's rows, on a terminal only: a file keeps it whole.
    const std::size_t columns = StdoutIsTerminal() ? StderrSize().columns : 0;
    WriteStandard(StandardStream::Out, ReportText(shift, columns > 1 ? columns - 1 : 0));
  }
  return kExitDone;
}

}  // namespace quorvex::cli
