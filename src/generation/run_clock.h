// Processor time of a run, in milliseconds.
#pragma once

#include <cstdint>

std::int64_t processorMilliseconds();

// Read when a run starts; the progress tick moves on with every progress report.
extern std::int64_t startTick;
extern std::int64_t progressTick;
