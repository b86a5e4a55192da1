// Word classes: the codewords of one weight ordered and classed by a pairwise
// invariant, so that the choice of codewords does not depend on the
// generator matrix.
#pragma once

#include "records/matrix_records.h"

// Orders the stored packed words first..last (one weight batch) by their
// pairwise invariant and gives them class numbers.
void classifyWords(PackedMatrix& store, int q, int first, int last);
