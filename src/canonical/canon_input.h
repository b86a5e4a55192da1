// What the canonical form reads: the 0/1 incidence matrix, and optionally a
// colour for each of its columns.
#pragma once

#include "records/cons_str.h"

// Rows 1..rows, columns 1..n, entries 0 or 1.
extern ByteMatrix canonInput;
// Row 0, entries 1..canonInput.n: the colour of each column, 1..n.
extern IntMatrix colourMatrix;
// 1 when the search starts from the colouring in colourMatrix.
extern int useColumnColours;
