// The 0/1 incidence matrix that the canonical labeller works on: one row per
// selected codeword (and scalar multiple), a block of binary columns per
// coordinate. Equivalent codes give incidence matrices that differ only by a
// permutation of rows and of columns; scaling a coordinate rotates the
// columns of its block.
#pragma once

#include <cstdint>

#include "invariants/column_invariants.h"
#include "records/matrix_records.h"

// Where the incidence matrix and its column colouring go; the storage is the
// caller's (the canonical labeller's input).
struct IncidenceTarget {
  ColumnInvariants& invariants;
  ByteMatrix& matrix;  // rows 1..R, columns 1..C, every entry 0 or 1
  IntMatrix& colours;  // row 0, entries 1..C: the cell of every column
  int& useColours;     // 1 once the colours restrict the labelling
  // GF(4) only: give every coordinate block an orientation that the scalings
  // keep and the field automorphism x -> x^2 reverses, so that the labelling
  // tells a code from its conjugate (linear rather than semilinear classes).
  bool orientScalarBlocks = false;
};

// Builds the incidence matrix from the word store of a code with `classes`
// coordinates over GF(q): the packed store's selected words for q <= 4, every
// word of the byte store (wordCount of them) for q = 5, 7. Column values are
// accumulated while the colours are off; with packedInvariants the columns
// are then partitioned.
void buildIncidenceMatrix(int q, int classes, const PackedMatrix& packedStore,
                          const ByteMatrix& byteStore, std::uint64_t wordCount,
                          IncidenceTarget& target);

// Sorts the binary columns by value into cells, sets mainval and the colours,
// and switches the colours on (q <= 4 only).
void partitionColumns(IncidenceTarget& target);
