#pragma once

#ifndef _WIN32
#include <signal.h>

namespace quorvex {

// True when whoever started this program set `signal` to be ignored: nohup ignores SIGHUP so
// that a program outlives the terminal it was started from, and a shell ignores SIGINT for a
// command it starts in the background of a script. A program that takes such a signal as
// a stop leaves it ignored, as it was meant to be.
inline bool IgnoredByStarter(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace quorvex
#endif
