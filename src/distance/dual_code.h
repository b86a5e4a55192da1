// The dual code of a code.
#pragma once

#include "distance/distance_engine.h"

namespace tessera {

// A generator matrix of the dual code; dual.dim = n - rank.
void dualCode(DistanceEngine& engine, ByteMatrix& dual, const ByteMatrix& code);

}  // namespace tessera
