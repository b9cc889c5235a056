#include "Station.h"

#include <algorithm>
#include <utility>

#include "Device.h"
#include "Hook.h"
#include "HookQueue.h"
#include "PortKey.h"
#include "Sequences.h"
#include "SlotOperator.h"
#include "TComPort.h"

namespace quorvex::station {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitStopped = 3;
constexpr int kExitDeclined = 4;

// The exit code of one sector's run, as `program` ends with it.
int ExitCodeOf(RunResult result) {
  switch (result) {
    case RunResult::Done:
      return kExitPassed;
    case RunResult::Stopped:
      return kExitStopped;
    case RunResult::Declined:
      return kExitDeclined;
    case RunResult::Failed:
    case RunResult::BadSector:
      break;
  }
  return kExitFailed;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The operator of the probes, which report nothing.
class SilentOperator final : public Operator {
 public:
  void Log(std::string_view) override {}
  int MessageBox(std::string_view, std::string_view, unsigned) override { return kIdNo; }
  void PlainMessage(std::string_view) override {}
  void SetProgress(int) override {}
  void ProcessMessages() override {}
  std::string SectorText() override { return {}; }
  void Beep() override {}
};

// What the station says, once, about a port that is there but does not open.
std::string OpenTrouble(const PortFailure& failure, const StationWords& words) {
  const std::string system = failure.system.empty() ? "" : ": " + failure.system;
  switch (failure.error) {
    case PortOpenError::PermissionDenied:
      return words.portPermissionDenied + words.waits;
    case PortOpenError::Busy:
      return words.portBusy;
    case PortOpenError::NotASerialPort:
      return words.portNotSerial + words.waits;
    case PortOpenError::LineRefused:
      return words.portLineRefused + system + words.waits;
    case PortOpenError::None:
    case PortOpenError::NoSuchPort:
    case PortOpenError::Other:
      break;
  }
  return words.portCannotOpen + system + words.waits;
}

// Why a slot has no port, in a few words; the system's own reason after the last.
std::string AbsentCause(const PortFailure& failure, const StationWords& words) {
  switch (failure.error) {
    case PortOpenError::NoSuchPort:
      return words.absentMissing;
    case PortOpenError::PermissionDenied:
      return words.absentPermissionDenied;
    case PortOpenError::Busy:
      return words.absentBusy;
    case PortOpenError::NotASerialPort:
      return words.absentNotSerial;
    case PortOpenError::LineRefused:
      return words.absentLineRefused;
    case PortOpenError::None:
    case PortOpenError::Other:
      break;
  }
  return words.absentCannotOpen + (failure.system.empty() ? "" : ": " + failure.system);
}

// The words of every record, whoever watches.
const StationWords kRecordWords{};

}  // namespace

// One slot: its port, its thread, and the round of waiting, programming and verdict.
class Station::Slot {
 public:
  Slot(Station& station, int number, SlotSpec spec)
      : station_(station),
        options_(station.options_),
        number_(number),
        spec_(std::move(spec)),
        port_([](std::string_view) {}),  // the slot says why in its own words, once
        probe_(std::make_unique<Device>(port_, silent_)) {
    status_.slot = number_;
    status_.port = spec_.name;
    status_.sectors = static_cast<int>(station_.job_.sectors.size());
  }

  ~Slot() { Join(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  void Start() {
    thread_ = std::thread([this] { Run(); });
  }

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    while (!station_.Stopping()) {
      if (!port_.IsOpen()) {
        std::string cause;
        if (!OpenPort(&cause)) {
          ShowAbsent(cause);
          station_.SleepUntil(Clock::now() + options_.probeEvery);
          continue;
        }
        // A port freed by a slot that has just ended is no news to a station that stops.
        if (station_.Stopping()) break;
        if (RecallUnit()) continue;
        PortOpened();
      }
      const auto probeStart = Clock::now();
      if (probe_->ProbeLoader(options_.probeWait) == LoaderAnswer::None) {
        if (!port_.IsOpen()) ClosePort();  // unplugged: the port is looked for again
        station_.SleepUntil(probeStart + options_.probeEvery);
        continue;
      }
      // A loader answers: a unit is on the slot. A loader of another version is a unit too,
      // and fails at the device check before anything is written.
      // A job that numbers its units: nothing is written before the unit has its number.
      std::optional<std::string> serial;
      if (station_.job_.serial.scan) {
        serial = AwaitNumber();
        if (!serial) {
          if (station_.Stopping()) break;
          if (!port_.IsOpen()) continue;  // the port went: said at the loop's start
          // Taken off before its number: no unit number, no record, no count.
          Show(SlotState::Removed);
          ShowWaiting();
          continue;
        }
      }
      const std::optional<int> unit = station_.TakeUnit();
      if (!unit) {  // the station has all the units it was asked for
        station_.ReleaseNumber(number_);
        break;
      }
      const int exit = ProgramUnit(*unit, serial);
      if (exit != kExitPassed) station_.SleepUntil(Clock::now() + options_.quietAfterFailure);
      // A port lost with the unit on it keeps the verdict: the slot shows it as without its
      // port until the port is back.
      if (!AwaitRemoval()) continue;
      if (station_.Stopping()) {
        // The unit is still there: its verdict stays shown, and a station started again
        // knows it.
        if (options_.memory) options_.memory->Keep(spec_.spec, status_);
        break;
      }
      station_.ReleaseNumber(number_);
      Show(SlotState::Removed);
      ShowWaiting();
    }
    ClosePort();
    hooks_.Finish();  // every unit that ended is told to the hook before the slot ends
  }

  // Opens the slot's port when it is there, or says in *cause why not. A port that is missing
  // is no news in the log (its state says it), one that is there and does not open is said
  // once (again only when the reason changes).
  bool OpenPort(std::string* cause) {
    const std::optional<SlotPort> found = options_.findPort(spec_.spec);
    if (!found) {
      *cause = options_.words.absentMissing;
      return false;
    }
    // Two slots whose names lead to one port (a link made after the start, say): the one
    // that has it keeps it, the other says whose it is.
    const std::string key = PortKeyOf(found->path);
    if (const int holder = station_.ClaimPort(key, number_); holder != 0) {
      *cause = options_.words.absentSameAs + std::to_string(holder);
      return false;
    }
    if (port_.Open(found->path)) {
      usbSerial_ = found->usbSerial;
      said_ = PortOpenError::None;
      portKey_ = key;
      return true;
    }
    station_.ReleasePort(key, number_);
    const PortFailure failure = port_.OpenFailure();
    *cause = AbsentCause(failure, options_.words);
    port_.Close();
    if (failure.error != PortOpenError::NoSuchPort && failure.error != said_) {
      station_.report_.SlotNote(number_, OpenTrouble(failure, options_.words));
    }
    said_ = failure.error;
    return false;
  }

  void ClosePort() {
    port_.Close();
    if (!portKey_.empty()) station_.ReleasePort(portKey_, number_);
    portKey_.clear();
  }

  // Waits for the number of the unit found on the slot, showing that it waits and whether it
  // is next, and probing the unit meanwhile. Nothing when it was taken off first, its port
  // went, or the station stops.
  std::optional<std::string> AwaitNumber() {
    station_.AwaitNumber(number_);
    std::uint64_t seen = 0;
    bool shown = false;
    int silent = 0;
    auto nextProbe = Clock::now() + options_.probeEvery;
    while (!station_.Stopping()) {
      if (std::optional<std::string> number = station_.TakeNumber(number_)) {
        status_.serial = *number;
        status_.next = false;
        return number;
      }
      const bool next = station_.IsNext(number_);
      if (!shown || next != status_.next) {
        status_.next = next;
        Show(SlotState::Serial);
        shown = true;
      }
      if (Clock::now() >= nextProbe) {
        const auto probeStart = Clock::now();
        if (probe_->ProbeLoader(options_.probeWait) == LoaderAnswer::None) {
          if (!port_.IsOpen()) {
            ClosePort();
            break;
          }
          if (++silent >= options_.goneAfter) break;
        } else {
          silent = 0;
        }
        nextProbe = probeStart + options_.probeEvery;
        continue;
      }
      station_.WaitForNumbers(nextProbe, &seen);
    }
    station_.StopAwaiting(number_);
    status_.next = false;
    return std::nullopt;
  }

  // Programs the unit on the slot with every sector of the job; returns its exit code.
  int ProgramUnit(int unit, const std::optional<std::string>& serial) {
    const auto start = Clock::now();
    const Job& job = station_.job_;
    SlotOperator op(station_.report_, number_, job.overwrite, station_.stop_);
    const auto device = std::make_unique<Device>(port_, op);
    op.SetStopFlag(&device->StopRequested);
    UnitRecord record;
    record.job = job.path;
    record.slot = number_;
    record.port = spec_.name;
    record.usbSerial = usbSerial_;
    record.unit = unit;
    record.serial = serial;
    record.simulated = options_.simulated;
    status_.unit = unit;
    int exit = kExitPassed;
    for (std::size_t i = 0; i < job.sectors.size() && exit == kExitPassed; ++i) {
      const JobSector& sector = job.sectors[i];
      status_.sector = sector.number;
      status_.sectorIndex = static_cast<int>(i) + 1;
      Show(SlotState::Programming);
      const auto sectorStart = Clock::now();
      op.SetSector(sector.number);
      SectorRecord done;
      done.sector = sector.number;
      done.file = sector.file;
      done.sha256 = sector.sha256;
      done.name = sector.name;
      // As `program` does, but with the bytes read and checked when the job was opened: the
      // file on the disk may have changed since. The record names them whatever the run did.
      const int code = device->UseFirmware(sector.file, sector.bytes)
                           ? kExitFailed
                           : ExitCodeOf(RunProgramming(*device, op));
      done.exit = code;
      done.seconds = SecondsSince(sectorStart);
      record.sectors.push_back(std::move(done));
      exit = code;
    }
    record.exit = exit;
    record.ended = exit == kExitPassed ? "ok" : op.Transcript().LastReport(kRecordWords.declined);
    record.cause =
        exit == kExitPassed ? std::string() : op.Transcript().LastReport(options_.words.declined);
    record.seconds = SecondsSince(start);
    record.log = op.Transcript().LogLines();
    const json line = station_.UnitEnded(record);
    RunHookFor(record, line);
    status_.exit = record.exit;
    status_.cause = record.cause;
    Show(record.exit == kExitPassed ? SlotState::Passed : SlotState::Failed);
    return record.exit;
  }

  // The job's hook, after the hooks of the slot's earlier units, on a thread of its own: the
  // slot shows the verdict and goes on probing meanwhile. The hook is the line's (a lamp, a
  // label printer, the plant's MES): a simulated unit never reaches it, whichever front end
  // started the station.
  void RunHookFor(const UnitRecord& record, const json& line) {
    const Job& job = station_.job_;
    if (job.onResult.empty() || options_.simulated) return;
    std::vector<std::string> environment = {"QUORVEX_SLOT=" + std::to_string(record.slot),
                                            "QUORVEX_PORT=" + record.port,
                                            "QUORVEX_UNIT=" + std::to_string(record.unit),
                                            "QUORVEX_EXIT=" + std::to_string(record.exit),
                                            "QUORVEX_SERIAL=" + record.serial.value_or("")};
    std::string input = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    hooks_.Add([this, &job, environment = std::move(environment), input = std::move(input)] {
      const std::string complaint =
          HookComplaint(RunHook(job.onResult, input, environment), options_.words);
      if (!complaint.empty()) station_.report_.SlotNote(number_, complaint);
    });
  }

  // The verdict stays until the unit is taken away: its loader silent for a few probes in a
  // row. A unit still on the slot is never programmed twice: after a failure the slot has
  // kept quiet first, so that a loader still inside a half-done request has given it up and
  // answers again rather than seem gone. False when the port was lost instead (the unit may
  // still be there); true when the unit went, or the station stops.
  bool AwaitRemoval() {
    int silent = 0;
    while (!station_.Stopping()) {
      if (!port_.IsOpen()) return false;
      const auto probeStart = Clock::now();
      if (probe_->ProbeLoader(options_.probeWait) == LoaderAnswer::None) {
        if (!port_.IsOpen()) {
          ClosePort();
          return false;
        }
        if (++silent >= options_.goneAfter) return true;
      } else {
        silent = 0;
      }
      station_.SleepUntil(probeStart + options_.probeEvery);
    }
    return true;
  }

  void Show(SlotState state) {
    status_.state = state;
    shown_ = true;
    station_.report_.SlotChanged(status_);
  }

  // Without a port: said when the cause is new, the unit's verdict (if any) kept beside it.
  void ShowAbsent(const std::string& cause) {
    if (shown_ && status_.state == SlotState::Absent && status_.portCause == cause) return;
    status_.portCause = cause;
    Show(SlotState::Absent);
  }

  // A unit left on the slot when the station last stopped, with its verdict: when it is still
  // there, its verdict is shown again (as from the last run) until it is taken off, and it
  // is not programmed again. True when it was there.
  bool RecallUnit() {
    if (!options_.memory) return false;
    const std::optional<SlotStatus> kept = options_.memory->Recall(spec_.spec);
    if (!kept) return false;
    options_.memory->Forget(spec_.spec);
    if (probe_->ProbeLoader(options_.probeWait) == LoaderAnswer::None) return false;
    status_ = *kept;
    status_.fromLastRun = true;
    Show(kept->state);
    if (!AwaitRemoval()) return true;
    if (station_.Stopping()) {
      options_.memory->Keep(spec_.spec, *kept);
      return true;
    }
    Show(SlotState::Removed);
    ShowWaiting();
    return true;
  }

  // The port is there and open: the slot waits for a unit. A verdict kept while the port was
  // gone ends with it: nobody can tell whether it is the same unit.
  void PortOpened() {
    if (shown_ && status_.state != SlotState::Absent) return;
    if (status_.unit != 0) Show(SlotState::Removed);
    ShowWaiting();
  }

  void ShowWaiting() {
    SlotStatus fresh;
    fresh.slot = number_;
    fresh.port = spec_.name;
    fresh.sectors = status_.sectors;
    status_ = std::move(fresh);
    Show(SlotState::Waiting);
  }

  Station& station_;
  const StationOptions& options_;
  int number_;
  SlotSpec spec_;
  SilentOperator silent_;
  TComPort port_;
  std::unique_ptr<Device> probe_;
  std::optional<std::string> usbSerial_;
  std::string portKey_;  // the open port as ClaimPort knows it
  PortOpenError said_ = PortOpenError::None;
  SlotStatus status_;
  bool shown_ = false;  // the slot's state has been reported once
  HookQueue hooks_;
  std::thread thread_;
};

void SlotMemory::Keep(const std::string& spec, const SlotStatus& status) {
  const std::lock_guard lock(mutex_);
  verdicts_[spec] = status;
}

void SlotMemory::Forget(const std::string& spec) {
  const std::lock_guard lock(mutex_);
  verdicts_.erase(spec);
}

std::optional<SlotStatus> SlotMemory::Recall(const std::string& spec) const {
  const std::lock_guard lock(mutex_);
  const auto it = verdicts_.find(spec);
  if (it == verdicts_.end()) return std::nullopt;
  return it->second;
}

void Counts::Add(int exit) {
  if (exit == kExitPassed) {
    ++passed;
  } else if (exit == kExitStopped || exit == kExitDeclined) {
    ++stopped;
  } else {
    ++failed;
  }
}

Station::Station(Job job, std::vector<SlotSpec> slots, Report& report, StationOptions options)
    : job_(std::move(job)),
      report_(report),
      options_(std::move(options)),
      slotCounts_(slots.size()) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    slots_.push_back(std::make_unique<Slot>(*this, static_cast<int>(i) + 1, std::move(slots[i])));
  }
  if (job_.serial.scan && job_.serial.once && !options_.auditPath.empty()) {
    passed_ = std::make_unique<PassedNumbers>(options_.auditPath, FirmwareKey(job_.sectors));
  }
}

Station::~Station() {
  Stop();
  for (const auto& slot : slots_) slot->Join();
}

void Station::Start() {
  for (const auto& slot : slots_) slot->Start();
}

void Station::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopAsked_ = true;
  }
  stop_.store(true);
  changed_.notify_all();
}

bool Station::WaitUntil(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [this] { return EndedLocked(); });
}

int Station::Wait() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return EndedLocked(); });
  }
  // Every slot leaves its round: the ones waiting at once, a unit being programmed at its
  // next step.
  stop_.store(true);
  changed_.notify_all();
  for (const auto& slot : slots_) slot->Join();
  const std::lock_guard lock(mutex_);
  if (stopAsked_) return cutShort_ ? kExitStopped : kExitPassed;
  return counts_.passed == counts_.Total() ? kExitPassed : kExitFailed;
}

Counts Station::UnitCounts() const {
  const std::lock_guard lock(mutex_);
  return counts_;
}

std::vector<Counts> Station::SlotCounts() const {
  const std::lock_guard lock(mutex_);
  return slotCounts_;
}

bool Station::EndedLocked() const {
  return stopAsked_ || (options_.units > 0 && ended_ >= options_.units);
}

std::optional<int> Station::TakeUnit() {
  const std::lock_guard lock(mutex_);
  if (stop_.load() || (options_.units > 0 && started_ >= options_.units)) return std::nullopt;
  return ++started_;
}

json Station::UnitEnded(UnitRecord& record) {
  json line = UnitJson(record);
  std::unique_lock recording(recording_);
  if (options_.audit) {
    std::string error;
    if (!options_.audit->Append(line, &error)) {
      // A unit nobody can account for has not passed, whatever the instrument said.
      report_.SlotNote(record.slot, options_.words.recordNotWritten + error);
      if (record.exit == kExitPassed) {
        record.exit = kExitFailed;
        record.ended = kRecordWords.recordNotWritten + error;
        record.cause = options_.words.recordNotWritten + error;
        line["exit"] = kExitFailed;
      }
    }
  }
  if (passed_ && record.serial && record.exit == kExitPassed) passed_->Add(*record.serial);
  report_.UnitEnded(record, line);
  recording.unlock();
  {
    const std::lock_guard lock(mutex_);
    ++ended_;
    counts_.Add(record.exit);
    if (record.slot >= 1 && static_cast<std::size_t>(record.slot) <= slotCounts_.size()) {
      slotCounts_[static_cast<std::size_t>(record.slot) - 1].Add(record.exit);
    }
    if (record.exit == kExitStopped) cutShort_ = true;
  }
  changed_.notify_all();
  return line;
}

void Station::GiveNumber(std::string_view line) {
  const std::optional<ScannedLine> scanned = ParseScannedLine(line);
  if (!scanned) return;  // an empty line
  const std::string& number = scanned->number;
  const StationWords& words = options_.words;
  int slot = 0;
  std::string why;
  {
    const std::lock_guard lock(mutex_);
    if (scanned->slot) {
      slot = *scanned->slot;
      if (std::find(awaiting_.begin(), awaiting_.end(), slot) == awaiting_.end()) {
        why = words.numberNotWaitingSlot + std::to_string(slot) + words.numberNotWaitingSlotEnd;
        if (slot < 1 || static_cast<std::size_t>(slot) > slots_.size()) slot = 0;
      }
    } else if (awaiting_.empty()) {
      why = words.numberNoneWaits;
    } else {
      slot = awaiting_.front();
    }
    if (why.empty()) why = SerialProblem(job_.serial, number, words);
    if (why.empty() && job_.serial.once) {
      for (const auto& [other, held] : held_) {
        if (other != slot && held == number) {
          why = words.numberHeldSlot + std::to_string(other) + words.numberHeldSlotEnd;
          break;
        }
      }
    }
    if (why.empty() && job_.serial.once && passed_ && passed_->Contains(number)) {
      why = words.numberPassedBefore;
    }
    if (why.empty()) {
      awaiting_.erase(std::find(awaiting_.begin(), awaiting_.end(), slot));
      given_[slot] = number;
      held_[slot] = number;
      ++numbersChanged_;
    }
  }
  if (!why.empty()) {
    report_.NumberRefused(slot, number, why);
    return;
  }
  changed_.notify_all();
}

void Station::AwaitNumber(int slot) {
  {
    const std::lock_guard lock(mutex_);
    awaiting_.push_back(slot);
    ++numbersChanged_;
  }
  changed_.notify_all();
}

std::optional<std::string> Station::TakeNumber(int slot) {
  const std::lock_guard lock(mutex_);
  const auto it = given_.find(slot);
  if (it == given_.end()) return std::nullopt;
  std::string number = std::move(it->second);
  given_.erase(it);
  return number;
}

void Station::StopAwaiting(int slot) {
  {
    const std::lock_guard lock(mutex_);
    const auto it = std::find(awaiting_.begin(), awaiting_.end(), slot);
    if (it != awaiting_.end()) awaiting_.erase(it);
    given_.erase(slot);
    held_.erase(slot);
    ++numbersChanged_;
  }
  changed_.notify_all();
}

bool Station::IsNext(int slot) const {
  const std::lock_guard lock(mutex_);
  return !awaiting_.empty() && awaiting_.front() == slot;
}

void Station::ReleaseNumber(int slot) {
  const std::lock_guard lock(mutex_);
  held_.erase(slot);
}

void Station::WaitForNumbers(Clock::time_point deadline, std::uint64_t* seen) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return stop_.load() || numbersChanged_ != *seen; });
  *seen = numbersChanged_;
}

int Station::ClaimPort(const std::string& key, int slot) {
  const std::lock_guard lock(mutex_);
  const auto [it, claimed] = openPorts_.try_emplace(key, slot);
  return claimed || it->second == slot ? 0 : it->second;
}

void Station::ReleasePort(const std::string& key, int slot) {
  const std::lock_guard lock(mutex_);
  const auto it = openPorts_.find(key);
  if (it != openPorts_.end() && it->second == slot) openPorts_.erase(it);
}

void Station::SleepUntil(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [this] { return stop_.load(); });
}

}  // namespace quorvex::station
