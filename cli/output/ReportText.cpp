/*
 * Builds the shift report for people as plain text. ReportText walks the shift's jobs, gets each
 * job's figures from report::FiguresOf, and JobTable turns them into three summary lines plus
 * optional per-slot and per-hour tables. Table lays those tables out in aligned columns. When
 * there are no jobs, a note is followed by one table of the whole shift's figures. The lines are
 * joined with newlines.
 */
#include "ReportText.h"

#include <cstdio>
#include <vector>

#include "Columns.h"
#include "ShiftFigures.h"

namespace quorvex::cli {
namespace {

using report::ShiftFigures;

// snprintf into a 256-byte buffer, so longer output is cut to 255 bytes rather than overflowing.
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// A whole of zero gives a dash instead of dividing by zero; 3 of 40 gives "7.5 %".
std::string Percent(int part, int whole) {
  return whole == 0 ? std::string("—") : Format("%.1f %%", 100.0 * part / whole);
}

// Text padded with spaces to `columns` on the left (numbers) or the right (names).
std::string Padded(const std::string& text, std::size_t columns, bool right) {
  // Width is measured with DisplayColumns rather than bytes, since the cells hold Cyrillic text.
  const std::size_t used = DisplayColumns(text);
  const std::string fill(used < columns ? columns - used : 0, ' ');
  return right ? fill + text : text + fill;
}

// Rows of cells in columns as wide as their widest cell, two spaces apart; the first
// `names` columns are names, the rest numbers.
std::vector<std::string> Table(const std::vector<std::vector<std::string>>& rows,
                               std::size_t names) {
  // Widths grow to the longest row, so rows of different lengths align; "место" over "12" makes
  // that column 5 wide.
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], DisplayColumns(row[i]));
    }
  }
  std::vector<std::string> lines;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += "  ";
      // Columns from index `names` on are right-aligned as numbers; the earlier ones are
      // left-aligned.
      line += Padded(row[i], widths[i], i >= names);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();  // none at a line's end
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> JobTable(const ShiftFigures& f) {
  std::vector<std::string> lines;
  lines.push_back(Format("годных %d  брак %d  прервано %d  всего %zu", f.passed, f.failed,
                         f.stopped, f.records));
  // The yield is a fraction, shown as a percent: 0.875 prints as "87.5 %".
  lines.push_back(f.firstPassYield ? Format("с первого раза %.1f %% (номеров: %d)",
                                            *f.firstPassYield * 100, f.numbers)
                                   : std::string("с первого раза —  (номера не сканировались)"));
  lines.push_back(f.medianSeconds
                      ? Format("время на годный прибор: медиана %.1f с, 90 %% за %.1f с",
                               *f.medianSeconds, *f.p90Seconds)
                      : std::string("время на годный прибор: —"));
  if (!f.slots.empty()) {
    lines.emplace_back();
    // Only the row whose index equals WorstSlot's result gets the marker in the sixth column.
    const auto worst = report::WorstSlot(f);
    std::vector<std::vector<std::string>> rows{
        {"место", "хост", "приборов", "брак", "доля брака", ""}};
    for (std::size_t i = 0; i < f.slots.size(); ++i) {
      const report::SlotFigures& s = f.slots[i];
      rows.push_back({std::to_string(s.slot), s.host, std::to_string(s.units),
                      std::to_string(s.failed), Percent(s.failed, s.units),
                      worst == i ? "← больше всего брака" : ""});
    }
    for (const std::string& line : Table(rows, 2)) lines.push_back(line);
  }
  if (!f.hours.empty()) {
    lines.emplace_back();
    std::vector<std::vector<std::string>> rows{{"час (UTC)", "приборов", "выход"}};
    for (const report::HourFigures& h : f.hours) {
      std::string hour = h.hour;
      // A 13-character hour label has its character at index 10 turned into a space; labels of
      // other lengths are shown unchanged.
      if (hour.size() == 13) hour[10] = ' ';
      rows.push_back({hour, std::to_string(h.units), Percent(h.passed, h.units)});
    }
    for (const std::string& line : Table(rows, 1)) lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string ReportText(const report::Shift& shift, std::size_t columns) {
  std::vector<std::string> lines;
  const std::vector<std::uint32_t> jobs = shift.Jobs();
  // With no jobs, the figures of the whole shift still follow the note.
  if (jobs.empty()) {
    lines.emplace_back("записей станции нет");
    const std::vector<std::string> table = JobTable(report::FiguresOf(shift));
    lines.insert(lines.end(), table.begin(), table.end());
  }
  for (const std::uint32_t job : jobs) {
    // A blank line separates jobs, and none comes before the first.
    if (!lines.empty()) lines.emplace_back();
    lines.push_back("задание " + shift.Name(job));
    const std::vector<std::string> table = JobTable(report::FiguresOf(shift, job));
    lines.insert(lines.end(), table.begin(), table.end());
  }
  if (shift.Skipped() > 0) {
    lines.emplace_back();
    lines.push_back("пропущено строк, не являющихся записью: " + std::to_string(shift.Skipped()));
  }
  std::string text;
  for (const std::string& line : lines) {
    // Zero columns leaves lines uncut.
    text += (columns > 0 ? CutToColumns(line, columns) : line) + "\n";
  }
  return text;
}

}  // namespace quorvex::cli
