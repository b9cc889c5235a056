/*
 * Writes a shift's kept records as semicolon-separated rows, one per record in Records() order;
 * text fields go through CsvField, and seconds go through Seconds with a decimal comma.
 */
#include "ReportCsv.h"

#include <cstdio>

namespace quorvex::report {
namespace {

// To the millisecond, as the records give them, with a decimal comma.
std::string Seconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  std::string s = text;
  // For example 12.3456 prints as 12.346 and becomes 12,346.
  for (char& c : s) {
    if (c == '.') c = ',';
  }
  return s;
}

}  // namespace

std::string CsvField(std::string_view text) {
  std::string field;
  // The apostrophe is added before the quoting check, so "-1;2" becomes '-1;2 and is then quoted
  // as a whole.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    field += '\'';
  }
  field += text;
  if (field.find_first_of(";\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    // A quote inside is doubled: a"b is written "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string ReportCsv(const Shift& shift) {
  std::string csv = "\xEF\xBB\xBFtime;host;job;slot;port;serial;unit;exit;seconds\n";
  for (const ShiftRecord& r : shift.Records()) {
    csv += CsvField(shift.Time(r)) + ';' + CsvField(shift.Name(r.host)) + ';' +
           CsvField(shift.Name(r.job)) + ';' + std::to_string(r.slot) + ';' +
           CsvField(shift.Name(r.port)) + ';' + CsvField(shift.Serial(r).value_or("")) + ';' +
           (r.unit ? std::to_string(*r.unit) : std::string()) + ';' + std::to_string(r.exit) + ';' +
           Seconds(r.seconds) + '\n';
  }
  return csv;
}

}  // namespace quorvex::report
