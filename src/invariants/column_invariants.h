// Column classes and column invariants of a code.
//
// The columns of a generator matrix fall into classes of proportional
// columns; the multiplicity of each class is the first column invariant, and
// the reduced matrix of class representatives is the code that the distance
// engine and the canonical form examine. Each binary column of the incidence
// matrix (see invariants/incidence.h) gets a value built from the word
// classes and the multiplicities; the columns sorted into cells of equal
// value are the initial colouring of the canonical search.
#pragma once

#include <cstdint>

#include "field/field_tables.h"
#include "records/limits.h"
#include "records/matrix_records.h"

namespace tessera {

// Room of every invariant array: 2(q-1) binary columns per column class.
inline constexpr int kInvariantCapacity = 8000;

struct ColumnInvariants {
  int binaryColumnCount = 0;  // columns of the incidence matrix described
  int cellCount = 0;
  int designated = 0;  // column of the class of the unit column of the last row
  int q = 0;
  // The value of the first cell whose value is nonzero: the cell the column
  // of the new unit vector must lie in for the child to pass the parent test.
  std::int64_t firstNonzeroValue = 0;
  // The values are refined by the colours the columns bring in from the
  // column classes (inputColour) before they are sorted into cells.
  bool combinesInputColours = false;
  std::int64_t value[kInvariantCapacity + 1] = {};
  int multiplicity[kInvariantCapacity + 1] = {};
  int order[kInvariantCapacity + 1] = {};
  int cellSize[kInvariantCapacity + 1] = {};
  std::int64_t cellValue[kInvariantCapacity + 1] = {};
  int cellOf[kInvariantCapacity + 1] = {};
  // The colour each column brings in from the column classes (1-based).
  int inputColour[kInvariantCapacity + 1] = {};
};

// The reduced matrix: rows 1..k, one column per class (its representative).
struct ClassRepresentatives {
  int count = 0;
  std::int32_t matrix[kMaxRows][kMaxPositions] = {};
  // A column of the code (1..n) that lies in the class.
  int member[kMaxPositions] = {};
  // The projective key of each class of the redundancy part (0 for the unit
  // classes), while the classes are being built.
  std::uint64_t key[kMaxPositions + kMaxRows] = {};
};

// Column `column` of rows 1..k, scaled so that its first nonzero entry is 1,
// read as a number in base q (7^19 still fits in 64 bits). Proportional
// columns, and only they, share a key; the zero column has key 0.
std::uint64_t projectiveColumnKey(const std::int32_t (*G)[kMaxPositions], int k, int column,
                                  const Field& field);

// Groups the columns of a code of k rows and length n, given as [A | I] with
// the redundancy part in positions 1..n-k, into classes of proportional
// columns; fills `classes`, the multiplicities and `invariants` (values,
// designated, cells) and writes the cells into row 0 of `colours`.
void columnClasses(const std::int32_t (*G)[kMaxPositions], int k, int n, const Field& field,
                   ClassRepresentatives& classes, ColumnInvariants& invariants, IntMatrix& colours);

// Sorts the binaryColumnCount values into cells (ties keep column order), sets firstNonzeroValue,
// cellOf and row 0 of `colours`.
void sortIntoCells(ColumnInvariants& invariants, IntMatrix& colours);

}  // namespace tessera
