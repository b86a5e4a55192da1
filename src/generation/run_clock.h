// Processor time of a run, in milliseconds.
#pragma once

#include <cstdint>

std::int64_t processorMilliseconds();
