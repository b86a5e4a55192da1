// Processor time of a run, in milliseconds.
#pragma once

#include <cstdint>

namespace tessera {

std::int64_t processorMilliseconds();

// When the search reports its progress: once per interval of processor
// time. The clock is a system call, so it is read only once per stride of
// calls (a few milliseconds of work between progress reports).
class ProgressClock {
 public:
  ProgressClock();
  // True when a report is due; a negative interval reads the clock every
  // call and reports every time.
  bool reportDue(std::int64_t intervalMs) {
    if (intervalMs >= 0 && ++callsSinceRead_ < kClockStride) return false;
    return intervalPassed(intervalMs);
  }

 private:
  bool intervalPassed(std::int64_t intervalMs);

  static constexpr int kClockStride = 256;
  std::int64_t lastReport_;
  int callsSinceRead_ = 0;
};

}  // namespace tessera
