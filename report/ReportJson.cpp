#include "ReportJson.h"

namespace quorvex::report {

using nlohmann::ordered_json;

ordered_json ReportJson(const ShiftFigures& f) {
  ordered_json slots = ordered_json::array();
  for (const SlotFigures& s : f.slots) {
    slots.push_back({{"host", s.host},
                     {"slot", s.slot},
                     {"units", s.units},
                     {"passed", s.passed},
                     {"failed", s.failed},
                     {"stopped", s.stopped}});
  }
  ordered_json hours = ordered_json::array();
  for (const HourFigures& h : f.hours) {
    hours.push_back({{"hour", h.hour}, {"units", h.units}, {"passed", h.passed}});
  }
  ordered_json seconds = nullptr;
  if (f.medianSeconds) seconds = {{"median", *f.medianSeconds}, {"p90", *f.p90Seconds}};
  return {{"records", f.records},
          {"skipped", f.skipped},
          {"passed", f.passed},
          {"failed", f.failed},
          {"stopped", f.stopped},
          {"first_pass_yield", f.firstPassYield ? ordered_json(*f.firstPassYield) : nullptr},
          {"slots", std::move(slots)},
          {"hours", std::move(hours)},
          {"seconds", std::move(seconds)}};
}

}  // namespace quorvex::report
