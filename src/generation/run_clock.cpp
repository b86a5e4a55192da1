/*
 * Turns std::clock ticks into milliseconds of processor time, and lets ProgressClock report only
 * when more than the interval has passed since its last report.
 */
#include "generation/run_clock.h"

#include <ctime>

namespace tessera {

std::int64_t processorMilliseconds() {
  return static_cast<std::int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}

ProgressClock::ProgressClock() : lastReport_(processorMilliseconds()) {}

bool ProgressClock::intervalPassed(std::int64_t intervalMs) {
  callsSinceRead_ = 0;
  const std::int64_t now = processorMilliseconds();
  if (now - lastReport_ <= intervalMs) return false;
  lastReport_ = now;
  return true;
}

}  // namespace tessera
