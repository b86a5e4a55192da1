// Word classes: the codewords of one weight ordered and classed by a pairwise
// invariant, so that the choice of codewords does not depend on the
// generator matrix.
#pragma once

#include "distance/distance_engine.h"
#include "records/matrix_records.h"

namespace tessera {

// Orders the stored packed words first..last (one weight batch) by their
// pairwise invariant (modulo kInvariantModulus) and gives them class numbers,
// working in `scratch`. The words are in the bit planes of `field`.
void classifyWords(const Field& field, PackedMatrix& store, WordClassScratch& scratch, int first,
                   int last);

}  // namespace tessera
