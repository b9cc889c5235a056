#pragma once

// Programs started as separate processes, the way a bench script runs them: used by the
// benchmark and by every test that drives quorvex-cli or quorvex-sim as a program.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ChildPipes.h"
#include "ChildSpec.h"

namespace quorvex::process {

using Clock = std::chrono::steady_clock;

// What one finished child cost: wall time from just before it was started to the moment it
// was reaped, and its own CPU time and peak memory as the kernel accounted them.
struct ChildCost {
  // The exit status, or 128 + the signal that ended it; -1: never ran, or its end could not be
  // learnt (`error` says why).
  int exitCode = -1;
  std::string error;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user + system
  long peakKilobytes = 0;
  // Context switches: voluntary ones are the waits for the line (each a wake-up later),
  // involuntary ones the times another program took the CPU from it.
  long voluntarySwitches = 0;
  long involuntarySwitches = 0;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const ChildSpec& spec, std::string* error);
  // The old form: stdout to a pipe (captureStdout) or /dev/null, stderr to /dev/null.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             bool captureStdout, std::string* error);
  // The next line of its stdout pipe without the line feed; nullopt when the child closed
  // stdout or the deadline passed first.
  std::optional<std::string> ReadLine(Clock::time_point deadline) {
    return pipes_.ReadLine(deadline);
  }
  // Closes this end of its stdout pipe, as a reader that has read all it wanted (| head -1).
  void CloseStdout() { pipes_.CloseStdout(); }
  // Waits for the child to end and reaps it. A child that cannot be waited for (reaped by
  // someone else) ends with exitCode -1 and `error`, never as a success.
  ChildCost Wait();
  // Waits until the deadline; nullopt when the child is still running then. A child that
  // cannot be waited for ends as in Wait().
  std::optional<ChildCost> WaitUntil(Clock::time_point deadline);
  void Signal(int signal) const;
  // Sends the signal (to its whole group, for ownGroup), then reaps the child.
  ChildCost Stop(int signal);
  // The first bytes (at most kErrorHeadBytes) the child wrote on a stderr Pipe; the rest is
  // read and dropped, so that a talkative child never blocks on a full pipe.
  [[nodiscard]] const std::string& ErrorHead() const { return pipes_.ErrorHead(); }
  static constexpr std::size_t kErrorHeadBytes = ChildPipes::kErrorHeadBytes;
  [[nodiscard]] bool Running() const { return pid_ > 0; }
  [[nodiscard]] pid_t Pid() const { return pid_; }
  [[nodiscard]] Clock::time_point StartedAt() const { return started_; }

 private:
  ChildCost Reaped(int status, const ::rusage& usage);
  ChildCost Lost(int error);
  void Forget();
  // nullopt while the child runs; otherwise how it ended, reaped.
  std::optional<ChildCost> TryReap();

  pid_t pid_ = -1;
  ChildPipes pipes_;
  bool ownGroup_ = false;
  Clock::time_point started_{};
};

// Kills every child still running (for a way out that skips the destructors).
void KillRemainingChildren();

// Runs a program to its end with stdout and stderr discarded.
ChildCost RunToEnd(const std::vector<std::string>& argv, std::string* error);

}  // namespace quorvex::process
