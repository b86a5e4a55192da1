// The 0/1 incidence matrix that the canonical labeller works on: one row per
// selected codeword (and scalar multiple), a block of binary columns per
// coordinate. Equivalent codes give incidence matrices that differ only by a
// permutation of rows and of columns; scaling a coordinate rotates the
// columns of its block.
//
// Over GF(3) and GF(7) a block has one column per nonzero element (exponent
// order), and a word's row has a single 1 in the block of each nonzero
// coordinate. Structure rows make every isomorphism of two such matrices a
// monomial map: rows that occur twice are exactly the structure rows (a
// word's row has at most one 1 per block, and the rows of distinct words
// differ), so an isomorphism keeps them and with them the blocks; inside a
// block they allow the rotations only (GF(3): the block row, twice; GF(7):
// the rows {t, t+1, t+3}, twice, and the edges {t, t+1} of the 6-cycle, whose
// common symmetries are the six rotations). Over GF(4) and GF(5) a rotation
// cannot be told from a reflection inside q - 1 columns, and a block has two
// columns per element with three 1-entries per nonzero coordinate.
#pragma once

#include <cstdint>
#include <vector>

#include "canonical/refinement.h"
#include "field/field_tables.h"
#include "invariants/column_invariants.h"
#include "records/matrix_records.h"

namespace tessera {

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

// Binary columns per coordinate: 1 for GF(2), q - 1 for GF(3) and GF(7),
// 2(q - 1) for GF(4) and GF(5). The shape of a field's block is chosen in
// one place, blockShapeOf (incidence.cpp), from the order q - 1 of its group.
int incidenceBlockWidth(int q);
// Columns by which scaling a coordinate by the primitive element rotates its
// block (0 for GF(2)).
int incidenceRotationStep(int q);

// image[1..columns] := where every coordinate times the primitive element
// takes each column of an incidence matrix of `columns` columns over GF(q),
// q >= 3: every block rotated by one step. It maps the rows of every linear
// code's matrix onto themselves (they are closed under scalar multiples, the
// structure rows under rotations) and keeps the column values (constant on
// blocks): an automorphism the labeller may assume.
void scalingOfIncidence(int q, int columns, std::vector<int>& image);

// The orbits of the scalings of every coordinate by one scalar (the group
// scalingOfIncidence generates) on the columns and rows of an incidence
// matrix over the field (q >= 3) of `classes` coordinates and `rows` rows, laid
// out as buildIncidenceMatrix writes it (`orientScalarBlocks` as there):
// the q - 1 rows of a word form an orbit, and each kind of structure row of
// a block. They let the labeller refine its root on the orbits. False (no
// orbits) over GF(2) or when `rows` does not fit the layout.
struct ScalingOrbits {
  std::vector<int> columnOrbit, rowOrbit;
  KnownOrbits orbits;
};
bool findScalingOrbits(const Field& field, int classes, int rows, bool orientScalarBlocks,
                       ScalingOrbits& out);

// Builds the incidence matrix from the word store of a code with `classes`
// coordinates over the field: the packed store's selected words for q <= 4,
// every word of the byte store (wordCount of them) for q = 5, 7. Column values
// are accumulated while the colours are off; with words in bit planes the
// columns are then partitioned.
void buildIncidenceMatrix(const Field& field, int classes, const PackedMatrix& packedStore,
                          const ByteMatrix& byteStore, std::uint64_t wordCount,
                          IncidenceTarget& target);

// Sorts the binary columns by value into cells, sets firstNonzeroValue and
// the colours, and switches the colours on. For codes whose words are in bit
// planes; the others are coloured from their column keys instead.
void partitionColumns(IncidenceTarget& target);

}  // namespace tessera
