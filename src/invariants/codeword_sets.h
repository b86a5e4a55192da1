// The codeword set of an accepted candidate: the lightest codewords that
// together span the code, chosen so that the choice does not depend on the
// generator matrix. Both entries end by building the incidence matrix.
#pragma once

#include "distance/distance_engine.h"
#include "invariants/incidence.h"

namespace tessera {

// Every word (up to scalars) of weight <= x, x the smallest weight at which
// these words span the code; byte store (the field's layout is bytes).
void generatingSetByWeight(DistanceEngine& engine, const ByteMatrix& code);
// The same weight bound on the packed store, weight batch by weight batch,
// with word classes and selection flags (the field's layout is bit planes).
void classedGeneratingSetFromAll(DistanceEngine& engine, const ByteMatrix& code);
// Words of weight d, d + 1, ... up to the first weight at which they span the
// code, collected weight by weight without enumerating all codewords.
void lowWeightGeneratingSet(DistanceEngine& engine, const ByteMatrix& code, int d);

// For codes with q^k < 1000 q: from all codewords.
void selectCodewordsAll(DistanceEngine& engine, const ByteMatrix& code, IncidenceTarget& target);
// For larger codes: from the light codewords only.
void selectCodewordsLowWeight(DistanceEngine& engine, const ByteMatrix& code,
                              IncidenceTarget& target);

}  // namespace tessera
