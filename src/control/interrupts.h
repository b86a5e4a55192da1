// SIGINT and SIGTERM during a run: the handler only records the signal; the
// run notices it between two candidates, leaves its output complete up to
// the last record under the partial names, and the program then exits with
// the status a shell expects of that signal (130 or 143). Outside a run the
// signals keep their usual effect.
#pragma once

#include <csignal>

namespace tessera {

// Records SIGINT and SIGTERM while it lives; restores the earlier handlers
// when it ends.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  struct sigaction previousInterrupt_ {};
  struct sigaction previousTerminate_ {};
};

bool interruptRequested();
// 128 + the number of the signal received.
int interruptExitStatus();

}  // namespace tessera
