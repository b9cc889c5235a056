// quorvex-cli station: every slot of a job programs each unit put on it, until the station is
// stopped or has done the units it was asked for.
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AuditLog.h"
#include "Commands.h"
#include "ExitCode.h"
#include "Interrupt.h"
#include "Job.h"
#include "PortRuns.h"
#include "PortSpec.h"
#include "SimulatedSlots.h"
#include "Simulator.h"
#include "StandardStreams.h"
#include "Station.h"
#include "StationOutput.h"
#include "TComPort.h"

namespace quorvex::cli {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The numbers a scanner types into the station's terminal (or a script writes), a line each,
// handed to the station while it runs. Read on a thread of its own that the program leaves
// behind at its end: a read of standard input cannot be called off.
struct NumberInput {
  std::mutex mutex;
  station::Station* station = nullptr;  // none once the station has ended
};

void ReadNumbers(const std::shared_ptr<NumberInput>& input) {
  std::thread([input] {
    std::string line;
    while (std::getline(std::cin, line)) {
      const std::lock_guard lock(input->mutex);
      if (input->station == nullptr) return;
      input->station->GiveNumber(line);
    }
    const std::lock_guard lock(input->mutex);
    if (input->station != nullptr) {
      Error("standard input has ended: no more numbers can be read; the units wait for theirs");
    }
  }).detach();
}

}  // namespace

int RunStation(const GlobalOptions& options, const std::string& jobPath, std::optional<int> units) {
  const auto start = Clock::now();
  // A station that ends before any slot still ends with its result: a script reading the
  // events waits for one.
  const auto endedBeforeAnySlot = [&](int code) {
    RunRecord record;
    record.command = "station";
    record.exit = code;
    record.seconds = SecondsSince(start);
    MakeOutput(options)->Result(record);
    return code;
  };
  // A station asks nobody: the job's `overwrite` answers for every unit. A -y given anyway
  // was meant for something the station would silently not do.
  if (options.yes) {
    Error("-y does not apply to station: the job's 'overwrite' answers the overwrite question");
    return endedBeforeAnySlot(kExitBadInput);
  }
  if (units && *units < 1) {
    Error("--units needs a count of at least 1");
    return endedBeforeAnySlot(kExitBadInput);
  }

  station::Job job;
  std::string error;
  if (!station::LoadJob(jobPath, &job, &error)) {
    Error(error);
    return endedBeforeAnySlot(kExitBadInput);
  }
  std::vector<station::SlotSpec> slots;
  for (const std::string& spec : options.ports.empty() ? job.slots : options.ports) {
    slots.push_back({PortSpecName(spec), spec});
  }
  if (!slots.empty() || !options.simulate) {
    if (const std::string problem = station::SlotSpecProblem(slots); !problem.empty()) {
      Error(problem);
      return endedBeforeAnySlot(kExitBadInput);
    }
  }

  // Numbers passed once are looked up in the audit file: without one the station cannot keep
  // that promise, and does not start.
  if (job.serial.scan && job.serial.once && options.logFile.empty()) {
    Error(job.path +
          ": serial-once needs an audit file to remember the numbers passed: give --log-file "
          "FILE, or set serial-once = false in [station]");
    return endedBeforeAnySlot(kExitBadInput);
  }
  std::shared_ptr<AuditLog> audit;
  if (!options.logFile.empty()) {
    auto file = OpenAppendFile(options.logFile, &error);
    if (!file) {
      Error("cannot open the log file " + options.logFile + " for appending: " + error);
      return endedBeforeAnySlot(kExitBadInput);
    }
    audit = std::make_shared<AuditLog>(std::move(file));
  }

  // With --simulate every slot gets its own simulated units, in place of its port. The job's
  // hook is the line's (a lamp, a label printer, the plant's MES): the station never runs it
  // for simulated units, and the program says so once.
  std::vector<std::unique_ptr<Simulator>> simulators;  // outlive the station
  if (options.simulate && !job.onResult.empty()) {
    Error("warning: --simulate: the job's on-result hook is not run for simulated units");
  }
  if (options.simulate) {
    const std::size_t count = slots.empty() ? station::kSimulatedSlots : slots.size();
    const auto present = station::SimulatedUnitPresent(job.sectors.size());
    slots.clear();
    for (std::size_t i = 0; i < count; ++i) {
      auto simulator = std::make_unique<Simulator>();
      if (!simulator->StartSlot(present, station::SimulatedSlotEmpty(i), &error)) {
        Error(CannotStart(error));
        return endedBeforeAnySlot(kExitFailed);
      }
      slots.push_back({"sim" + std::to_string(i + 1), simulator->PortPath()});
      simulators.push_back(std::move(simulator));
    }
  }

  std::vector<std::string> names;
  names.reserve(slots.size());
  for (const station::SlotSpec& slot : slots) names.push_back(slot.name);
  const std::unique_ptr<StationOutput> output =
      options.json ? MakeStationJson(names) : MakeStationText(options.quiet, job.path, names);
  station::StationOptions stationOptions;
  stationOptions.units = units.value_or(0);
  stationOptions.audit = audit;
  stationOptions.simulated = options.simulate;
  stationOptions.auditPath = options.logFile;

  // From here Ctrl-C, SIGTERM and SIGHUP stop the station instead of ending the program.
  SetStopOnInterrupt(true);
  int code = kExitDone;
  station::Counts counts;
  std::vector<station::Counts> slotCounts;
  {
    const bool numbers = job.serial.scan;
    station::Station station(std::move(job), std::move(slots), *output, stationOptions);
    const auto input = std::make_shared<NumberInput>();
    input->station = &station;
    station.Start();
    if (numbers) ReadNumbers(input);
    while (!station.WaitUntil(Clock::now() + std::chrono::milliseconds(100))) {
      if (InterruptRequested()) station.Stop();
    }
    code = station.Wait();
    {
      const std::lock_guard lock(input->mutex);
      input->station = nullptr;  // the reader of numbers must not reach a station that is gone
    }
    counts = station.UnitCounts();
    slotCounts = station.SlotCounts();
  }
  output->Ended(code, counts, slotCounts, SecondsSince(start));
  SetStopOnInterrupt(false);
  return code;
}

}  // namespace quorvex::cli
