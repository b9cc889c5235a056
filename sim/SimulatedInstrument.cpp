// The simulated instrument's front: it starts and stops the serving thread (ServingThread.cpp)
// and lets tests look at the flash, the blocks and the requests while that thread serves.
#include "SimulatedInstrument.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "PortLink.h"
#include "SimulatedInstrumentImpl.h"
#include "SystemErrorText.h"

namespace quorvex::sim {

SimulatedInstrument::SimulatedInstrument(Options options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

// The destructor stops serving before impl_ is freed, so the serving thread's reference to Impl
// never outlives it.
SimulatedInstrument::~SimulatedInstrument() { Stop(); }

bool SimulatedInstrument::Start(std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  Impl& impl = *impl_;
  // started is set only after a start succeeds and is never cleared, so any later Start is
  // refused, even one after Stop.
  if (impl.started) {
    *error = "the simulated instrument was started before";
    return false;
  }
  // Faults and option conflicts are checked before anything is opened, so these failures leave
  // nothing to undo.
  if (!ParseFaults(impl.options.faults, &impl.faults, error)) return false;
  if (const std::string conflict = OptionsConflict(impl.options); !conflict.empty()) {
    *error = conflict;
    return false;
  }
  // The state file is loaded before the pseudo-terminal is opened, so an unreadable file fails the
  // start with nothing open yet.
  if (!impl.options.statePath.empty()) {
    const std::lock_guard lock(impl.mutex);
    if (!impl.flash.Load(impl.options.statePath, error)) return false;
  }
  impl.terminal = PseudoTerminal::Open(error);
  if (!impl.terminal) return false;
  impl.portPath = impl.terminal->SlavePath();

  int pipeFds[2] = {-1, -1};
  if (::pipe(pipeFds) != 0) {
    *error = "pipe: " + SystemErrorText(errno);
    impl.terminal.reset();
    return false;
  }
  impl.wakeRead = UniqueFd(pipeFds[0]);
  impl.wakeWrite = UniqueFd(pipeFds[1]);
  // Both wake-pipe ends are closed on exec and non-blocking, so Stop's wake-up write cannot block.
  for (int fd : pipeFds) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }

  if (!impl.options.linkPath.empty()) {
    if (!MakePortLink(impl.options.linkPath, impl.portPath, error)) {
      // On a link failure the terminal is dropped; the pipe ends stay with their UniqueFd owners.
      impl.terminal.reset();
      return false;
    }
    impl.linked = true;
  }
  {
    // The machine is created under the mutex because the inspection calls read it, and unitArrived
    // stamps the first unit's arrival at Start.
    const std::lock_guard lock(impl.mutex);
    impl.machine.emplace(impl.faults, &impl.flash);
    impl.unitArrived = Clock::now();
  }
  impl.pacer.emplace(impl.options.pace);
  if (impl.options.comeAndGo) impl.schedule = UnitSchedule(*impl.options.comeAndGo, Clock::now());
  impl.started = true;
  // The thread captures Impl by reference; this holds because Stop joins it before impl_ goes
  // away.
  impl.thread = std::thread([&impl] { impl.Serve(); });
  return true;
}

void SimulatedInstrument::Stop() {
  Impl& impl = *impl_;
  // Before Start, or on a second Stop, no thread is joinable and the save is skipped.
  if (impl.thread.joinable()) {
    impl.stopRequested = true;
    // The byte wakes Serve from its wait so it sees stopRequested; an interrupted write is
    // retried.
    const char wake = 'S';
    while (::write(impl.wakeWrite.Get(), &wake, 1) < 0 && errno == EINTR) {
    }
    impl.thread.join();
    // Once the thread has joined, nothing else touches the serving thread's fields, and SaveState
    // writes the file whenever a path is set, changed or not.
    impl.SaveState();
  }
  if (impl.linked) {
    RemovePortLink(impl.options.linkPath, impl.portPath);
    impl.linked = false;
  }
  if (impl.terminal) impl.terminal->Close();
}

std::string SimulatedInstrument::PortPath() const { return impl_->portPath; }

std::vector<std::uint8_t> SimulatedInstrument::Flash(int sector) const {
  const std::lock_guard lock(impl_->mutex);
  // Sectors are numbered from 1 here and from 0 in the flash: sector 1 is index 0.
  const auto bytes = impl_->flash.Sector(sector - 1);
  return {bytes.begin(), bytes.end()};
}

std::array<std::uint8_t, kBlockBytes> SimulatedInstrument::Block(int sector) const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->flash.InfoBlock(sector - 1);
}

void SimulatedInstrument::SetBlock(int sector, const std::array<std::uint8_t, kBlockBytes>& block) {
  const std::lock_guard lock(impl_->mutex);
  impl_->flash.SetInfoBlock(sector - 1, block);
}

std::vector<std::uint8_t> SimulatedInstrument::Received() const {
  const std::lock_guard lock(impl_->mutex);
  // Before Start there is no machine yet, so this is empty.
  return impl_->machine ? impl_->machine->Received() : std::vector<std::uint8_t>{};
}

std::vector<RequestRecord> SimulatedInstrument::Requests() const {
  const std::lock_guard lock(impl_->mutex);
  // Requests of units that left come first, then the current unit's with no limit, so the list
  // stays in arrival order.
  std::vector<RequestRecord> requests = impl_->pastRequests;
  if (impl_->machine) {
    impl_->AppendUnitRequests(&requests, std::numeric_limits<std::size_t>::max());
  }
  return requests;
}

void SimulatedInstrument::Impl::AppendUnitRequests(std::vector<RequestRecord>* to,
                                                   std::size_t limit) const {
  // Arrive calls this before it increments units, so a departing unit's records carry its own
  // number; the limit counts everything already in `to`, so once pastRequests holds
  // kPastRequestLimit records, a departing unit adds none.
  const int unit = units.load();
  for (RequestRecord request : machine->Requests()) {
    if (to->size() >= limit) break;
    request.unit = unit;
    request.afterArrival = request.at - unitArrived;
    to->push_back(std::move(request));
  }
}

int SimulatedInstrument::BlocksReceived() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->machine ? impl_->machine->BlocksReceived() : 0;
}

void SimulatedInstrument::ClearLog() {
  const std::lock_guard lock(impl_->mutex);
  impl_->pastRequests.clear();
  if (impl_->machine) impl_->machine->ClearLog();
}

int SimulatedInstrument::UnitsSoFar() const { return impl_->units.load(); }

bool SimulatedInstrument::UnitPresent() const { return impl_->present.load(); }

bool SimulatedInstrument::HungUp() const { return impl_->hungUp.load(); }

void SimulatedInstrument::SetHangupHandler(std::function<void()> handler) {
  impl_->hangupHandler = std::move(handler);
}

std::string SimulatedInstrument::LastError() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->lastError;
}

}  // namespace quorvex::sim
