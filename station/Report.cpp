/*
 * Turns a slot's state into the name its events carry, and a finished unit's record into the JSON
 * object that both its audit line and its --json event use. The record's own fields are copied as
 * they stand, while time, host, user and the command "station" are filled in here when the object
 * is built.
 */
#include "Report.h"

#include "AuditLog.h"

namespace quorvex::station {
const char* SlotStateName(SlotState state) {
  switch (state) {
    case SlotState::Waiting:
      return "waiting";
    case SlotState::Programming:
      return "programming";
    case SlotState::Passed:
      return "passed";
    case SlotState::Failed:
      return "failed";
    case SlotState::Removed:
      return "removed";
    case SlotState::Absent:
      return "absent";
    case SlotState::Serial:
      return "serial";
  }
  // Only a value outside the listed states gets here, and it is named "waiting".
  return "waiting";
}

json UnitJson(const UnitRecord& r) {
  json sectors = json::array();
  for (const SectorRecord& s : r.sectors) {
    // Each attempted sector becomes one object, in the order the run tried them; an unset sha256
    // or name goes through OrNull rather than being dropped.
    sectors.push_back({{"sector", s.sector},
                       {"file", s.file},
                       {"sha256", OrNull(s.sha256)},
                       {"name", OrNull(s.name)},
                       {"exit", s.exit},
                       {"seconds", RecordSeconds(s.seconds)}});
  }
  json line = {{"time", UtcNow()},
               {"host", HostName()},
               {"user", UserName()},
               {"command", "station"},
               {"job", r.job},
               {"slot", r.slot},
               {"port", r.port},
               {"usb_serial", OrNull(r.usbSerial)},
               {"serial", OrNull(r.serial)},
               {"unit", r.unit},
               {"exit", r.exit},
               {"seconds", RecordSeconds(r.seconds)},
               {"sectors", std::move(sectors)},
               {"log", r.log}};
  // The key is added only for a simulated unit, so a real unit's line has no "simulated" key at
  // all and a reader must take its absence as false.
  if (r.simulated) line["simulated"] = true;
  return line;
}

}  // namespace quorvex::station
