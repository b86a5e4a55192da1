// The generator matrix [A | I] of the code under test: rows 1..k, positions
// 1..length; row 0 and position 0 are scratch.
#pragma once

#include <cstdint>

#include "records/limits.h"

extern std::int32_t generatorRows[kMaxRows][kMaxPositions];
