/*
 * SpawnChild opens only the pipes the spec asks for, turns the three Redirects into posix_spawn
 * file actions, sets the child's signals and process group, and starts a copy of argv with this
 * environment plus `spec.env`. The pipes must exist before the file actions are built, because the
 * dup2 actions name their descriptors. Once the spawn call returns, the child's ends are closed
 * here whatever the outcome, and on success this process's ends pass to the caller through
 * SpawnedChild.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "PipeEnds.h"
#include "SystemErrorText.h"

// Not every C library declares it.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace quorvex::process {
namespace {

// This process's environment with the extra entries added; an extra entry replaces an
// inherited one of the same name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string inherited(*entry);
    // The name keeps its `=`, so an extra `LANG=C` replaces an inherited `LANG=...` but not
    // `LANGUAGE=...`.
    const std::string name = inherited.substr(0, inherited.find('=') + 1);
    bool replaced = false;
    for (const std::string& e : extra) replaced = replaced || e.starts_with(name);
    if (!replaced) result.push_back(inherited);
  }
  // Extras go after every inherited entry that survived; two extras of one name are both kept.
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The pointers point into `strings`, which must outlive the spawn call and must not change size; a
// null ends the list, as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// `pipeEnd` is this stream's write end, or -1 when no pipe was opened; a Pipe without one falls
// through to /dev/null.
void AddRedirect(posix_spawn_file_actions_t* actions, int fd, const Redirect& to, int pipeEnd) {
  if (to.kind == Redirect::Kind::Closed) {
    posix_spawn_file_actions_addclose(actions, fd);
  } else if (to.kind == Redirect::Kind::File) {
    // Mode 0644 applies only when the file is created; an existing file is truncated.
    posix_spawn_file_actions_addopen(actions, fd, to.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  } else if (to.kind == Redirect::Kind::Pipe && pipeEnd >= 0) {
    posix_spawn_file_actions_adddup2(actions, pipeEnd, fd);
  } else {
    posix_spawn_file_actions_addopen(actions, fd, "/dev/null", O_WRONLY, 0);
  }
}

// The child starts with no signal blocked, and SIGPIPE and the signals a program is told to end
// with at their defaults, whatever this thread blocks or this process ignores (a test run
// started under nohup, or in a script's background, ignores SIGHUP or SIGINT).
void SetSignalsAndGroup(posix_spawnattr_t* attributes, bool ownGroup) {
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  // Without these flags the mask and default set above would be ignored.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ownGroup) {
    // Group 0 makes the child's own pid its group id, so it leads a new group.
    posix_spawnattr_setpgroup(attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(attributes, flags);
}

}  // namespace

bool SpawnChild(const ChildSpec& spec, SpawnedChild* child, std::string* error) {
  const bool captureOut = spec.out.kind == Redirect::Kind::Pipe;
  const bool captureErr = spec.err.kind == Redirect::Kind::Pipe;
  const bool feedIn = spec.in.kind == Redirect::Kind::Pipe;
  int outFds[2] = {-1, -1};
  int errFds[2] = {-1, -1};
  int inFds[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* fd : {&outFds[0], &outFds[1], &errFds[0], &errFds[1], &inFds[0], &inFds[1]}) {
      CloseFd(fd);
    }
  };
  // The `||` stops at the first failure, so errno is still that pipe's reason and no later pipe is
  // opened.
  if ((captureOut && !OpenPipe(outFds)) || (captureErr && !OpenPipe(errFds)) ||
      (feedIn && !OpenPipe(inFds))) {
    *error = "pipe: " + SystemErrorText(errno);
    closeAll();
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (spec.in.kind == Redirect::Kind::Closed) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  } else if (feedIn) {
    // The pipe ends are close-on-exec; the dup2 copy on descriptor 0 is not, so only stdin
    // survives the exec.
    posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  AddRedirect(&actions, STDOUT_FILENO, spec.out, outFds[1]);
  AddRedirect(&actions, STDERR_FILENO, spec.err, errFds[1]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  SetSignalsAndGroup(&attributes, spec.ownGroup);

  // Copied because Pointers needs writable strings and `spec` is const.
  std::vector<std::string> args = spec.argv;
  std::vector<std::string> env = EnvironmentWith(spec.env);
  std::vector<char*> argPointers = Pointers(args);
  std::vector<char*> envPointers = Pointers(env);
  // Taken before the spawn, so wall time includes the cost of starting.
  child->startedAt = std::chrono::steady_clock::now();
  // posix_spawn returns its error number instead of setting errno; an empty argv is refused here
  // with EINVAL.
  const int failed = args.empty() ? EINVAL
                     : spec.searchPath
                         ? ::posix_spawnp(&child->pid, args[0].c_str(), &actions, &attributes,
                                          argPointers.data(), envPointers.data())
                         : ::posix_spawn(&child->pid, args[0].c_str(), &actions, &attributes,
                                         argPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child's own ends: it holds them now, or never will.
  CloseFd(&outFds[1]);
  CloseFd(&errFds[1]);
  CloseFd(&inFds[0]);
  if (failed != 0) {
    // -1 marks that no child exists.
    child->pid = -1;
    closeAll();
    *error = "cannot start " + (args.empty() ? std::string("(no program)") : args[0]) + ": " +
             SystemErrorText(failed);
    return false;
  }
  // A stream that is not a Pipe leaves -1 here.
  child->stdoutRead = outFds[0];
  child->stderrRead = errFds[0];
  child->stdinWrite = inFds[1];
  return true;
}

}  // namespace quorvex::process
