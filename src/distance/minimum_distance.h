// The distance questions: is there a word lighter than d, and what is the
// minimum distance.
#pragma once

#include "distance/distance_engine.h"

namespace tessera {

// 1 if the code has no nonzero word of weight <= code.d - 1, else 0.
int checkDistanceLarge(DistanceEngine& engine, const ByteMatrix& code);
// 0 if the rank of the code's rows is below code.dim; else as checkDistanceLarge.
int checkDistanceSmall(DistanceEngine& engine, const ByteMatrix& code);
// Leaves the minimum distance in infoSets.minWeightFound (n for the zero code).
void computeMinimumDistance(DistanceEngine& engine, const ByteMatrix& code);

}  // namespace tessera
