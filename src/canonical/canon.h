// Canonical labelling of the 0/1 incidence matrix canonInput under row and
// column permutations (columns only within their colour when asked), with the
// column orbits of its automorphisms and a 32-bit certificate.
//
// After computeCanonicalForm returns, until its next call:
//   canonicalColumn(i), i = 1..C   input column at position i of the canonical order
//                                  (canonWorkspace.bestColPart.elements[i]);
//   canonicalRow(j), j = 1..R      input row at position j
//                                  (canonWorkspace.bestRowPart.elements[j]);
//   certificate                    below 1111111;
//   numberColumnOrbits(), then columnOrbit(c): the orbit number of column c
//   (computeCellIndex(canonWorkspace.orbitPartition), then columnCellIndex[c]).
// Any two inputs that differ by a row and a column permutation (that keeps
// colours) give the same relabelled matrix and the same certificate.
#pragma once

#include <cstdint>

#include "canonical/canonmem.h"

extern std::uint32_t certificate;

// Runs search attempts, enlarging the workspace after each one that ran out
// of levels or automorphism slots, until one completes. useColumnColours = 1
// reads the colours of colourMatrix row 0.
void computeCanonicalForm(int useColumnColours);

// One search attempt from the beginning; leaves canonWorkspace.searchStatus.
void searchCanonical();

// Compares the matrices relabelled by leaf A and leaf B, row by row: 0 when
// equal (colMap and rowMap then take A to B), 1 when A's is greater, 2 when smaller.
int compareLeaf(const OrderedPartition& colsA, const OrderedPartition& rowsA,
                const OrderedPartition& colsB, const OrderedPartition& rowsB);

// Smallest j in 1..level with path[j] != bestPath[j]; halts ("ERROT GCD")
// when there is none.
int firstDifferingLevel(int level);

int canonicalColumn(int position);
int canonicalRow(int position);
void numberColumnOrbits();
int columnOrbit(int column);
