// A child's life from this side: started (Spawn.cpp), waited for while its pipes are serviced
// (ChildPipes.cpp), signalled, and reaped with what it cost.
#include "ChildProcess.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "Spawn.h"
#include "SystemErrorText.h"

namespace quorvex::process {
namespace {

std::mutex g_runningMutex;     // several threads start and reap children at once
std::vector<pid_t> g_running;  // children started and not yet reaped

constexpr auto kPollStep = std::chrono::milliseconds(5);

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Stop(SIGKILL);
}

bool ChildProcess::Start(const ChildSpec& spec, std::string* error) {
  SpawnedChild child;
  if (!SpawnChild(spec, &child, error)) return false;
  pid_ = child.pid;
  started_ = child.startedAt;
  pipes_.Take(child.stdoutRead, child.stderrRead, child.stdinWrite, spec.input);
  ownGroup_ = spec.ownGroup;
  {
    const std::lock_guard lock(g_runningMutex);
    g_running.push_back(pid_);
  }
  return true;
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv, bool captureStdout,
                         std::string* error) {
  return Start({argv, extraEnv, captureStdout ? Redirect::Pipe() : Redirect::Null(), {}, {}},
               error);
}

ChildCost ChildProcess::Reaped(int status, const rusage& usage) {
  ChildCost cost;
  cost.wallSeconds = std::chrono::duration<double>(Clock::now() - started_).count();
  cost.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  cost.peakKilobytes = usage.ru_maxrss;  // kilobytes on Linux
  cost.voluntarySwitches = usage.ru_nvcsw;
  cost.involuntarySwitches = usage.ru_nivcsw;
  cost.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pipes_.ReadErrors();  // what it wrote just before it ended
  pipes_.CloseInputAndErrors();
  Forget();
  return cost;
}

// wait4 refused the child (ECHILD: reaped elsewhere, or SIGCHLD ignored): how it ended is
// unknown. The process id is no longer ours to signal.
ChildCost ChildProcess::Lost(int error) {
  ChildCost cost;
  cost.wallSeconds = std::chrono::duration<double>(Clock::now() - started_).count();
  cost.error = "cannot wait for process " + std::to_string(pid_) + ": " + SystemErrorText(error);
  pipes_.CloseInputAndErrors();
  Forget();
  return cost;
}

void ChildProcess::Forget() {
  {
    const std::lock_guard lock(g_runningMutex);
    g_running.erase(std::remove(g_running.begin(), g_running.end(), pid_), g_running.end());
  }
  pid_ = -1;
}

std::optional<ChildCost> ChildProcess::TryReap() {
  for (;;) {
    int status = 0;
    rusage usage{};
    if (ownGroup_) {
      // Seen ended but not reaped yet: while it is a zombie its process id, the group's id,
      // cannot go to another process, so the group is still the one it led.
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno == EINTR) continue;
        return Lost(errno);
      }
      if (info.si_pid == 0) return std::nullopt;
      ::killpg(pid_, SIGKILL);
    }
    const pid_t reaped = ::wait4(pid_, &status, ownGroup_ ? 0 : WNOHANG, &usage);
    if (reaped == pid_) return Reaped(status, usage);
    if (reaped < 0 && errno == EINTR) continue;
    if (reaped < 0) return Lost(errno);
    return std::nullopt;
  }
}

ChildCost ChildProcess::Wait() {
  if (pid_ <= 0) return {};
  // Pipes to serve, or a group to end with it: the polling wait, without a deadline.
  if (pipes_.NeedService() || ownGroup_) return *WaitUntil(Clock::time_point::max());
  for (;;) {
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, 0, &usage) == pid_) return Reaped(status, usage);
    if (errno != EINTR) return Lost(errno);
  }
}

std::optional<ChildCost> ChildProcess::WaitUntil(Clock::time_point deadline) {
  for (;;) {
    if (pid_ <= 0) return ChildCost{};
    if (std::optional<ChildCost> ended = TryReap()) return ended;
    const auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    pipes_.Service(now + std::min<Clock::duration>(kPollStep, deadline - now));
  }
}

void ChildProcess::Signal(int signal) const {
  if (pid_ > 0) ::kill(pid_, signal);
}

ChildCost ChildProcess::Stop(int signal) {
  if (ownGroup_ && pid_ > 0) {
    ::killpg(pid_, signal);
  } else {
    Signal(signal);
  }
  pipes_.CloseInput();
  return Wait();
}

void KillRemainingChildren() {
  const std::lock_guard lock(g_runningMutex);
  for (const pid_t pid : g_running) ::kill(pid, SIGKILL);
  g_running.clear();
}

ChildCost RunToEnd(const std::vector<std::string>& argv, std::string* error) {
  ChildProcess child;
  if (!child.Start(argv, {}, false, error)) return {};
  return child.Wait();
}

}  // namespace quorvex::process
