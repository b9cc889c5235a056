#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "AuditLog.h"
#include "Job.h"
#include "PassedNumbers.h"
#include "Report.h"
#include "StationWords.h"

namespace quorvex::station {

// A slot as the station was given it: what the output calls it and how its port is found.
struct SlotSpec {
  std::string name;  // ttyUSB0, usb-path:1-1.2, usb:A10K3Z9Q, sim1
  std::string spec;  // any -p form; a path for a simulated slot
};

// Where a slot's port is right now: the path that opens it and its adapter's serial number.
struct SlotPort {
  std::string path;
  std::optional<std::string> usbSerial;
};

// Finds a slot's port: nothing while it is not there (an adapter not plugged in). Asked
// again every time the slot waits for its port.
using PortFinder = std::function<std::optional<SlotPort>(const std::string& spec)>;

// The station's own finder: a name or path as it is; usb:SERIAL and usb-path:LOC through the
// identities of the ports present, a single match only.
std::optional<SlotPort> FindSlotPort(const std::string& spec);

// Why these slots cannot make a station (none, one named twice in any two forms, an empty
// usb: or usb-path:), or "" when they can.
std::string SlotSpecProblem(const std::vector<SlotSpec>& slots);

// What each slot had on it when a station stopped: a unit with its verdict that may still be
// there. A station started again with the same memory (the window's Stop, then Start) shows
// that verdict for as long as the unit stays, and never programs it a second time. Shared by
// the stations one after another; safe from every slot's thread.
class SlotMemory {
 public:
  void Keep(const std::string& spec, const SlotStatus& status);
  void Forget(const std::string& spec);
  [[nodiscard]] std::optional<SlotStatus> Recall(const std::string& spec) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, SlotStatus> verdicts_;  // by the slot's port, as given
};

struct StationOptions {
  // Stop once this many units have been started and have ended; 0: run until stopped.
  int units = 0;
  std::chrono::milliseconds probeEvery{500};  // a waiting slot's probes, and its port's tries
  std::chrono::milliseconds probeWait{500};   // how long a probe waits for the loader
  // Probes in a row left unanswered after which a unit on its verdict counts as taken away.
  int goneAfter = 2;
  // After a unit failed or was stopped, how long the slot says nothing to it before it looks
  // for it again: a loader left inside a half-done request (an image transfer, a block being
  // written) gives that up after 0.9 s of quiet and answers again. Probed at once, it would
  // take the probes for the request's bytes, leave them unanswered, count as taken away, and
  // then answer as a new unit to be programmed a second time.
  std::chrono::milliseconds quietAfterFailure{1000};
  std::shared_ptr<AuditLog> audit;     // none: no audit record
  std::shared_ptr<SlotMemory> memory;  // none: every start finds its slots empty
  // The slots are simulated units: so say the records; the job's hook is not run for them.
  bool simulated = false;
  // The audit file's path: with numbers passed once (serial-once), what it holds is not taken
  // again. Required then.
  std::string auditPath;
  PortFinder findPort = FindSlotPort;
  StationWords words;  // the station's own remarks, and the causes it shows
};

// How many units have ended, and how: a line tells a unit that failed (a bad unit, a worn
// cable) from one an operator stopped or that declined to overwrite its sector.
struct Counts {
  int passed = 0;
  int failed = 0;   // exit 1
  int stopped = 0;  // stopped (exit 3) or declined (exit 4)
  [[nodiscard]] int Total() const { return passed + failed + stopped; }
  // Counts one more unit that ended with `exit`.
  void Add(int exit);
};

// Every slot on a thread of its own, each programming every unit put on it once, from the
// job, and waiting for it to be taken away before the next; one slot never slows another.
class Station {
 public:
  Station(Job job, std::vector<SlotSpec> slots, Report& report, StationOptions options = {});
  ~Station();  // stops and joins every slot
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  void Start();
  // Asks every slot to stop: a unit being programmed stops at its next step ("Стоп", exit 3
  // in its record). Safe from any thread; returns at once.
  void Stop();
  // Waits until the station has ended: stopped, or the units of StationOptions::units done.
  // Returns the exit code: with a count of units, 0 when every unit passed, else 1; after a
  // stop, 3 when a unit was cut short, else 0.
  int Wait();
  // Waits at most until `deadline`; true when the station has ended.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);

  // A line a scanner typed: the number goes to the slot it names ("3:A123"), or to the unit
  // that has waited longest for its number. A number the job does not take is refused, said
  // for its slot (Report::NumberRefused), and the unit goes on waiting. Safe from any thread.
  void GiveNumber(std::string_view line);

  [[nodiscard]] Counts UnitCounts() const;
  // The same for each slot, in the order the slots were given.
  [[nodiscard]] std::vector<Counts> SlotCounts() const;
  [[nodiscard]] const Job& job() const { return job_; }

 private:
  class Slot;
  friend class Slot;

  using Clock = std::chrono::steady_clock;

  // A slot asks for the next unit's number; nothing when the count of units is reached.
  std::optional<int> TakeUnit();
  // Writes the unit's record and reports it; a record that cannot be written fails the unit.
  // Returns the record's line.
  json UnitEnded(UnitRecord& record);
  [[nodiscard]] bool Stopping() const { return stop_.load(); }
  // Takes the port `key` (PortKeyOf) for the slot; 0 when it was free, else the slot that has
  // it open.
  int ClaimPort(const std::string& key, int slot);
  void ReleasePort(const std::string& key, int slot);
  // A slot's unit waits for its number; in the order they were found.
  void AwaitNumber(int slot);
  // The number given to the slot's unit, once; nothing yet.
  std::optional<std::string> TakeNumber(int slot);
  // The slot's unit no longer waits (taken off, or the station stops): its place is given up.
  void StopAwaiting(int slot);
  [[nodiscard]] bool IsNext(int slot) const;
  // The unit with the slot's number has gone: the number is free for another slot.
  void ReleaseNumber(int slot);
  // Waits until the deadline, a change of who waits for a number, or a stop.
  void WaitForNumbers(Clock::time_point deadline, std::uint64_t* seen);
  // Sleeps until the deadline, or less when the station stops.
  void SleepUntil(Clock::time_point deadline);
  [[nodiscard]] bool EndedLocked() const;

  Job job_;
  Report& report_;
  StationOptions options_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  // Held while a unit's record is appended and reported, so that two slots ending together
  // leave their records in the audit file and their `unit` events in one order.
  std::mutex recording_;
  std::condition_variable changed_;
  int started_ = 0;  // units taken
  int ended_ = 0;    // units ended
  Counts counts_;
  std::vector<Counts> slotCounts_;         // by slot, from slot 1
  std::map<std::string, int> openPorts_;   // the ports the slots have open, and whose
  std::deque<int> awaiting_;               // slots whose unit waits for a number, oldest first
  std::map<int, std::string> given_;       // numbers accepted, not yet taken by their slot
  std::map<int, std::string> held_;        // the number of each slot's unit, while it is there
  std::uint64_t numbersChanged_ = 0;       // counts every change of the three above
  std::unique_ptr<PassedNumbers> passed_;  // serial-once: the numbers passed before
  bool cutShort_ = false;                  // a unit ended stopped
  bool stopAsked_ = false;                 // Stop() was called
};

}  // namespace quorvex::station
