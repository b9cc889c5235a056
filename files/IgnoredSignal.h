#pragma once

#ifndef _WIN32
#include <signal.h>

namespace quorvex {

// Takes `signal` with `action`, unless whoever started this program set it to be ignored:
// nohup ignores SIGHUP so that a program outlives the terminal it was started from, and a
// shell ignores SIGINT for a command it starts in the background of a script. Such a signal
// stays ignored, as it was meant to be. `previous`, when given, receives the disposition in
// force before (so an ignore is what is put back). False only when sigaction fails.
inline bool TakeUnlessIgnored(int signal, const struct sigaction& action,
                              struct sigaction* previous = nullptr) {
  struct sigaction current {};
  if (::sigaction(signal, nullptr, &current) != 0) return false;
  if (previous != nullptr) *previous = current;
  return current.sa_handler == SIG_IGN || ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace quorvex
#endif
