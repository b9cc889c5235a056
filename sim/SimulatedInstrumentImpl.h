#pragma once

// The state of a SimulatedInstrument, shared by its front (Start, Stop and the inspection calls,
// SimulatedInstrument.cpp) and by the thread that serves the line (ServingThread.cpp).
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Faults.h"
#include "FlashState.h"
#include "LinePacer.h"
#include "LoaderMachine.h"
#include "PseudoTerminal.h"
#include "ReplyQueue.h"
#include "SimulatedInstrument.h"
#include "UniqueFd.h"
#include "UnitSchedule.h"

namespace quorvex::sim {

struct SimulatedInstrument::Impl {
  explicit Impl(Options opts) : options(std::move(opts)) {}

  // The serving thread's loop, until Stop() or a hang-up.
  void Serve();
  // Reads what the host wrote and feeds it to the loader; false when the master is unusable.
  bool ReadHost();
  void SaveState();
  // Units coming and going: the unit on the slot leaves (what it had still to send is lost),
  // or the next one arrives with a blank flash.
  void Depart();
  void Arrive();
  // Appends the requests of the unit on the slot (or of the last one), each stamped with that
  // unit and its time since the unit arrived, while `to` holds fewer than `limit`. The mutex is
  // held.
  void AppendUnitRequests(std::vector<RequestRecord>* to, std::size_t limit) const;

  Options options;
  Faults faults;             // every unit shows the same
  mutable std::mutex mutex;  // guards flash, machine, pastRequests, lastError
  FlashState flash;
  std::optional<LoaderMachine> machine;
  std::vector<RequestRecord> pastRequests;  // of the units that have left, theirs stamped
  TimePoint unitArrived{};                  // when the unit on the slot, or the last, arrived
  std::string lastError;
  std::atomic<int> units{1};
  std::atomic<bool> present{true};

  std::optional<PseudoTerminal> terminal;
  std::string portPath;
  // Stop() writes a byte here to wake the serving thread from its wait.
  UniqueFd wakeRead;
  UniqueFd wakeWrite;
  std::thread thread;
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> hungUp{false};
  std::function<void()> hangupHandler;
  bool started = false;
  bool linked = false;

  // Serving thread only.
  std::optional<LinePacer> pacer;
  ReplyQueue replies;
  bool hangupPending = false;
  TimePoint hangupAt{};
  bool dirty = false;
  TimePoint lastHostByte{};
  UnitSchedule schedule;
};

}  // namespace quorvex::sim
