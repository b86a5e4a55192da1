// The dimension-by-dimension extension search over split records.
#pragma once

#include <cstdint>

#include "records/limits.h"

class RunObserver;

// Per dimension 1..19: records still to be read as siblings for the current
// parent, accepted records not yet extended, records written for the current
// parent.
extern std::int64_t pending[kMaxRows];
extern std::int64_t representatives[kMaxRows];
extern std::int64_t written[kMaxRows];

// Searches every code of dimension a + 1 and deeper below each representative
// listed in the data directory's real_sol.<a>.
void extendDimension(int a, RunObserver& observer);
