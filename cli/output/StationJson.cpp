// The station for scripts: one JSON object a line on stdout, the events of the other commands
// with the slot's number beside its port.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>

#include "JsonEvent.h"
#include "StandardStreams.h"
#include "StationOutput.h"

namespace quorvex::cli {
namespace {

using Clock = std::chrono::steady_clock;
using station::SlotState;

// Turns each station report into one JSON object and passes it to EmitJsonEvent; only the progress
// throttle keeps state between calls.
class StationJson final : public StationOutput {
 public:
  // Port names in slot order: slot n's port is at index n - 1.
  explicit StationJson(std::vector<std::string> slots) : slots_(std::move(slots)) {}

  void SlotChanged(const station::SlotStatus& s) override {
    // Every slot event carries its state's name; the switch below adds only the fields that state
    // uses.
    json fields = {{"state", station::SlotStateName(s.state)}};
    switch (s.state) {
      case SlotState::Waiting:
        break;
      case SlotState::Programming:
        fields["unit"] = s.unit;
        fields["sector"] = s.sector;
        break;
      case SlotState::Passed:
      case SlotState::Failed:
        fields["unit"] = s.unit;
        fields["exit"] = s.exit;
        if (s.state == SlotState::Failed) fields["cause"] = s.cause;
        break;
      case SlotState::Removed:
        fields["unit"] = s.unit;
        break;
      case SlotState::Serial:
        fields["next"] = s.next;  // the unit that gets the next number scanned
        break;
      case SlotState::Absent:
        fields["cause"] = s.portCause;
        if (s.unit != 0) {  // the verdict of a unit that may still be on the slot
          fields["unit"] = s.unit;
          fields["exit"] = s.exit;
        }
        break;
    }
    // The object is built as "event", "slot" and "port" first, then these fields.
    EmitJsonEvent(Event("slot", s.slot, fields));
  }

  void SlotLog(int slot, std::string_view line) override {
    // Log lines and messages go out with JsonEventKind::Line, while the other events use
    // EmitJsonEvent's default kind.
    EmitJsonEvent(Event("log", slot, {{"text", line}}), JsonEventKind::Line);
  }

  void SlotMessage(int slot, std::string_view caption, std::string_view text) override {
    EmitJsonEvent(Event("message", slot, {{"caption", caption}, {"text", text}}),
                  JsonEventKind::Line);
  }

  void SlotProgress(int slot, int percent, std::size_t bytes, std::size_t total,
                    bool end) override {
    {
      // At most 10 events a second per slot, fewer while the reader is behind, and always
      // the first and the one at the end.
      const std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      // A slot seen for the first time gets an empty time point, which marks "nothing sent yet"
      // and lets its first event through.
      auto& last = lastProgress_[slot];
      // An end event always passes. Otherwise an event is dropped if less than 100 ms has passed
      // since the last one sent or the output is backlogged, e.g. events at 0, 40 and 120 ms send
      // the first and third.
      if (!end && last != Clock::time_point{} &&
          (now - last < std::chrono::milliseconds(100) || StandardBacklogged())) {
        return;
      }
      // Clearing the time at the end makes the slot's next transfer start with an event that is
      // sent at once.
      last = end ? Clock::time_point{} : now;
    }
    // Emission happens outside the lock, so the mutex guards only lastProgress_.
    EmitJsonEvent(
        Event("progress", slot, {{"percent", percent}, {"bytes", bytes}, {"total", total}}));
  }

  void NumberRefused(int slot, std::string_view number, std::string_view why) override {
    EmitJsonEvent(
        Event("message", slot,
              {{"caption", "quorvex-cli"},
               {"text", "number " + std::string(number) + " refused: " + std::string(why)},
               {"refused", number}}));
  }

  void SlotNote(int slot, std::string_view text) override {
    EmitJsonEvent(Event("message", slot, {{"caption", "quorvex-cli"}, {"text", text}}));
  }

  // The record as the audit line holds it, the event's name first.
  void UnitEnded(const station::UnitRecord&, const json& line) override {
    json event = {{"event", "unit"}};
    // update overwrites keys that already exist, so an "event" key in the audit line would replace
    // "unit".
    event.update(line);
    EmitJsonEvent(event);
  }

  void Ended(int exit, const station::Counts& counts, const std::vector<station::Counts>& slots,
             double seconds) override {
    json perSlot = json::array();
    for (std::size_t i = 0; i < slots.size(); ++i) {
      // Slot numbers count from 1, matching the index into `slots` plus one.
      perSlot.push_back({{"slot", i + 1},
                         {"units", slots[i].Total()},
                         {"passed", slots[i].passed},
                         {"failed", slots[i].failed},
                         {"stopped", slots[i].stopped}});
    }
    // Seconds are rounded to milliseconds: 2.34567 becomes 2346 / 1000 = 2.346.
    EmitJsonEvent({{"event", "result"},
                   {"command", "station"},
                   {"exit", exit},
                   {"seconds", std::round(seconds * 1000) / 1000},
                   {"passed", counts.passed},
                   {"failed", counts.failed},
                   {"stopped", counts.stopped},
                   {"slots", perSlot}});
  }

 private:
  [[nodiscard]] json Event(const char* event, int slot, const json& fields) const {
    json object = {{"event", event}, {"slot", slot}};
    // A slot number outside 1..slots_.size() gets no "port" key.
    if (slot >= 1 && static_cast<std::size_t>(slot) <= slots_.size()) {
      object["port"] = slots_[static_cast<std::size_t>(slot) - 1];
    }
    // Fields are merged last and override "event", "slot" or "port" if they share a key.
    object.update(fields);
    return object;
  }

  std::vector<std::string> slots_;
  std::mutex mutex_;
  std::map<int, Clock::time_point> lastProgress_;
};

}  // namespace

std::unique_ptr<StationOutput> MakeStationJson(const std::vector<std::string>& slots) {
  // The object keeps its own copy of the port names.
  return std::make_unique<StationJson>(slots);
}

}  // namespace quorvex::cli
