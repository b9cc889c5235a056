/*
 * Builds the shift page: reads the audit file into a Shift with the fast line parser, sorts it
 * into report order, works out its figures and writes the page to its file.
 */
#include "ShiftPage.h"

#include <cstdint>
#include <system_error>

#include "ReportPage.h"
#include "ShiftFigures.h"
#include "WholeFile.h"

namespace quorvex::report {

bool WriteShiftPage(const std::string& auditPath, const Selection& selection,
                    const std::string& pagePath, std::string* error) {
  Shift shift(selection);
  std::string why;
  if (!shift.Read(auditPath, MakeFastLineParser, &why)) {
    *error = auditPath + ": " + why;
    return false;
  }
  // After the only Read and before the figures, which count hours and first passes in time order.
  shift.Sort();
  const std::string page = ReportPage(shift, FiguresOf(shift));
  std::error_code written;
  if (!WriteWholeFile(pagePath, reinterpret_cast<const std::uint8_t*>(page.data()), page.size(),
                      &written)) {
    *error = pagePath + ": " + written.message();
    return false;
  }
  return true;
}

}  // namespace quorvex::report
