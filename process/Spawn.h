#pragma once

// Starting a program as a child with posix_spawn, as a ChildSpec says.
#include <sys/types.h>

#include <chrono>
#include <string>

#include "ChildSpec.h"

namespace quorvex::process {

// A child just started, and this process's ends of its pipes (-1: that stream is no pipe).
// The ends belong to the caller from now on.
struct SpawnedChild {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point startedAt{};  // just before it was started
  int stdoutRead = -1;
  int stderrRead = -1;
  int stdinWrite = -1;
};

// Starts the child. False with *error set, and no pipe left open, when it cannot.
bool SpawnChild(const ChildSpec& spec, SpawnedChild* child, std::string* error);

}  // namespace quorvex::process
