/*
 * The handler stores the number of the last SIGINT or SIGTERM in a sig_atomic_t flag;
 * interruptRequested polls it and interruptExitStatus adds it to 128.
 */
#include "control/interrupts.h"

namespace tessera {

namespace {
constexpr int kSignalExitBase = 128;
volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void recordSignal(int signal) { receivedSignal = signal; }
}  // namespace

InterruptWatch::InterruptWatch() {
  struct sigaction action {};
  action.sa_handler = recordSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInterrupt_);
  sigaction(SIGTERM, &action, &previousTerminate_);
}

InterruptWatch::~InterruptWatch() {
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  sigaction(SIGTERM, &previousTerminate_, nullptr);
}

bool interruptRequested() { return receivedSignal != 0; }

// SIGINT (2) gives 130 and SIGTERM (15) gives 143.
int interruptExitStatus() { return kSignalExitBase + receivedSignal; }

}  // namespace tessera
