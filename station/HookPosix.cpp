/*
 * The POSIX side of hooks. HookProgramProblem checks ahead of any run that a path, or a name
 * looked for on PATH, leads to a regular file this user may execute. RunHook starts the hook
 * through process::ChildProcess in a group of its own, with its input piped in, stdout discarded
 * and stderr captured. It waits until the limit and kills the group once the limit has passed.
 */
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "ChildProcess.h"
#include "Hook.h"
#include "SystemErrorText.h"

namespace quorvex::station {
namespace {

// Both a regular file and the execute right are needed: a folder with its x bit set passes
// access() but is no program.
bool IsRunnableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string HookProgramProblem(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    if (IsRunnableFile(program)) return {};
    struct stat info {};
    // When stat itself fails, the path cannot be reached at all, and errno tells why.
    if (::stat(program.c_str(), &info) != 0) return program + ": " + SystemErrorText(errno);
    // The file is there, but it is not a regular file or lacks the execute right for this user.
    return program + ": not a program this user can run";
  }
  // As the shell looks for it: each folder of PATH in turn, an empty entry the current one.
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    // For example, PATH "/usr/bin::/bin" is tried as "/usr/bin", then "." for the empty entry,
    // then "/bin".
    if (IsRunnableFile((folder.empty() ? std::string(".") : folder) + "/" + program)) return {};
    // The loop leaves only after trying the last entry, which has no colon after it, so a trailing
    // empty entry also means the current folder.
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return program + ": not found on PATH";
}

HookOutcome RunHook(const std::vector<std::string>& argv, const std::string& input,
                    const std::vector<std::string>& environment, std::chrono::milliseconds limit) {
  HookOutcome outcome;
  outcome.limit = limit;
  // Returned with started false, so HookComplaint tells it as a program that cannot start.
  if (argv.empty() || argv[0].empty()) {
    outcome.error = "no command";
    return outcome;
  }
  process::ChildSpec spec;
  spec.argv = argv;
  spec.env = environment;
  spec.out = process::Redirect::Null();
  spec.err = process::Redirect::Pipe();
  spec.in = process::Redirect::Pipe();
  spec.input = input;
  spec.searchPath = true;
  spec.ownGroup = true;

  process::ChildProcess child;
  std::string error;
  if (!child.Start(spec, &error)) {
    // "cannot start" is the complaint's own word already.
    const std::string_view prefix = "cannot start ";
    if (error.starts_with(prefix)) error.erase(0, prefix.size());
    outcome.error = error;
    return outcome;
  }
  outcome.started = true;
  // The deadline counts from the child's start, not from this call; an empty result means the
  // limit passed first.
  std::optional<process::ChildCost> cost = child.WaitUntil(child.StartedAt() + limit);
  if (!cost) {
    outcome.timedOut = true;
    cost = child.Stop(SIGKILL);  // the whole group; reaped at once
  }
  outcome.exitCode = cost->exitCode;
  outcome.error = cost->error;
  // The stderr line is kept after both a clean end and a kill, for the complaint.
  outcome.stderrLine = FirstStderrLine(child.ErrorHead());
  return outcome;
}

}  // namespace quorvex::station
