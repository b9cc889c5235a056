#pragma once

#include <signal.h>

namespace quorvex::test {

// SIGINT, SIGHUP and SIGTERM at their defaults in the test's own process, and so in the
// programs it starts: a test run started under nohup, or in a script's background, would have
// them ignored, and a window started so rightly leaves them ignored.
inline void EndSignalsAtDefault() {
  for (const int signal : {SIGINT, SIGHUP, SIGTERM}) ::signal(signal, SIG_DFL);
}

}  // namespace quorvex::test
