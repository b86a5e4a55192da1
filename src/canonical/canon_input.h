// What the canonical form reads: the 0/1 incidence matrix of a code and, when
// asked for, a colour for every column. The distance stage fills these before
// computeCanonicalForm is called; the canonical form only reads them.
#pragma once

#include "records/matrix_records.h"

// R = canonInput.rows rows (1..R), C = canonInput.n columns (1..C); every entry is 0 or 1.
extern ByteMatrix canonInput;

// Row 0, entries 1..C: the colour of every column, an integer in 1..C.
extern IntMatrix colourMatrix;

// 1 when the colours of colourMatrix restrict the labelling, 0 otherwise.
extern int useColumnColours;
