#include "generation/run_clock.h"

#include <ctime>

std::int64_t processorMilliseconds() {
  return static_cast<std::int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC;
}
