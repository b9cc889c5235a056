// The simulated instrument's serving thread: host bytes from the master into the loader, its
// replies out at their time, units put on the slot and taken off, the state file written when
// the host is quiet.
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>

#include "SimulatedInstrumentImpl.h"
#include "SystemErrorText.h"

namespace quorvex::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kReadChunk = 4096;
// The state file is written once the host has been quiet this long, never in mid-exchange.
constexpr auto kSaveAfterQuiet = 300ms;
// When the master reports a hang-up or an error, it is looked at again after this pause.
constexpr auto kBrokenLineRetry = 100ms;
// The hang-up comes this long after the last reply went out, so the host has read that reply
// first, as when an adapter is pulled right after it answered.
constexpr auto kHangupLinger = 100ms;
// Longest single wait, so a lost wake-up could never stall the loop for long.
constexpr auto kLongestWait = 500ms;
// Requests kept from the units that have left, at most (the current unit keeps its own).
constexpr std::size_t kPastRequestLimit = 1u << 20;

// Waits for the descriptors until the absolute deadline.
int WaitUntil(pollfd* fds, nfds_t count, TimePoint deadline) {
  const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
#ifdef __linux__
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const timespec timeout{
      .tv_sec = static_cast<time_t>(seconds.count()),
      .tv_nsec = static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
  return ::ppoll(fds, count, &timeout, nullptr);
#else
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
  return ::poll(fds, count, static_cast<int>(ms.count()));
#endif
}

}  // namespace

bool SimulatedInstrument::Impl::ReadHost() {
  std::array<std::uint8_t, kReadChunk> buffer{};
  const ssize_t n = ::read(terminal->Master(), buffer.data(), buffer.size());
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  if (n <= 0) return false;          // EIO or end of file: no host end is open
  if (!present.load()) return true;  // an empty slot: nobody hears it

  const TimePoint now = Clock::now();
  lastHostByte = now;
  std::vector<Emission> emissions;
  {
    const std::lock_guard lock(mutex);
    for (ssize_t i = 0; i < n; ++i) machine->Feed(buffer[i], pacer->Incoming(now));
    emissions = machine->TakeEmissions();
    dirty = machine->TakeStateChanged() || dirty;
  }
  for (const Emission& emission : emissions) {
    for (std::uint8_t byte : emission.bytes) {
      if (replies.Full()) break;
      replies.Push(byte, pacer->Outgoing(emission.due));
    }
    if (emission.hangUpAfter) {
      hangupPending = true;
      hangupAt = (replies.Empty() ? emission.due : std::max(emission.due, replies.LastDue())) +
                 kHangupLinger;
    }
  }
  return true;
}

void SimulatedInstrument::Impl::SaveState() {
  dirty = false;
  if (options.statePath.empty()) return;
  std::optional<FlashState> snapshot;
  {
    const std::lock_guard lock(mutex);
    snapshot.emplace(flash);
  }
  std::string error;
  if (!snapshot->Save(options.statePath, &error)) {
    const std::lock_guard lock(mutex);
    lastError = error;
  }
}

void SimulatedInstrument::Impl::Depart() {
  replies.Clear();
  hangupPending = false;  // the unit that would have pulled the adapter is gone
  present = false;
}

void SimulatedInstrument::Impl::Arrive() {
  {
    const std::lock_guard lock(mutex);
    AppendUnitRequests(&pastRequests, kPastRequestLimit);
    flash = FlashState{};
    machine.emplace(faults, &flash);
    ++units;
    unitArrived = Clock::now();
  }
  pacer.emplace(options.pace);  // the line starts idle for the new unit
  present = true;
}

void SimulatedInstrument::Impl::Serve() {
#ifdef __linux__
  if (options.pace) ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // wake on time, not 50 us late
#endif
  bool writeBlocked = false;
  // While the master reports a hang-up: when to look at it again (a plain time point and a
  // flag, which the optimiser can follow where it cannot follow an optional).
  bool lineBroken = false;
  TimePoint lineRetryAt{};

  while (!stopRequested.load()) {
    TimePoint now = Clock::now();
    switch (schedule.Take(now)) {
      case UnitSchedule::Turn::kUnitLeaves:
        Depart();
        break;
      case UnitSchedule::Turn::kUnitArrives:
        Arrive();
        break;
      case UnitSchedule::Turn::kNone:
        break;
    }
    if (!writeBlocked && !replies.Empty() && replies.FirstDue() <= now) {
      writeBlocked = !replies.WriteDue(terminal->Master(), now);
    }
    if (hangupPending && now >= hangupAt) {  // a reply the host never read goes with the line
      terminal->Close();
      hungUp = true;
      if (hangupHandler) hangupHandler();
      return;
    }
    if (dirty && replies.Empty() && now - lastHostByte >= kSaveAfterQuiet) SaveState();

    TimePoint deadline = std::min(now + kLongestWait, schedule.NextTurn());
    if (!replies.Empty() && !writeBlocked) deadline = std::min(deadline, replies.FirstDue());
    if (hangupPending) deadline = std::min(deadline, hangupAt);
    if (dirty && replies.Empty()) deadline = std::min(deadline, lastHostByte + kSaveAfterQuiet);
    if (lineBroken && now >= lineRetryAt) lineBroken = false;
    if (lineBroken) deadline = std::min(deadline, lineRetryAt);

    std::array<pollfd, 2> fds{};
    fds[0] = {.fd = wakeRead.Get(), .events = POLLIN, .revents = 0};
    const short events = static_cast<short>(POLLIN | (writeBlocked ? POLLOUT : 0));
    fds[1] = {.fd = lineBroken ? -1 : terminal->Master(), .events = events, .revents = 0};
    if (WaitUntil(fds.data(), fds.size(), deadline) < 0) {
      if (errno == EINTR) continue;
      const std::lock_guard lock(mutex);
      lastError = "poll: " + SystemErrorText(errno);
      return;
    }
    if (fds[0].revents != 0) continue;  // stop requested: the loop condition ends it
    const short got = fds[1].revents;
    if ((got & POLLOUT) != 0) writeBlocked = false;
    if ((got & POLLIN) != 0) {
      if (!ReadHost()) {
        lineBroken = true;
        lineRetryAt = Clock::now() + kBrokenLineRetry;
      }
    } else if ((got & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      lineBroken = true;  // no host end: look again later, never spin
      lineRetryAt = Clock::now() + kBrokenLineRetry;
    }
  }
}

}  // namespace quorvex::sim
