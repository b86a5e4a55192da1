// Column classes, word classes and the 0/1 incidence matrix of a code.
//
// The canonical form works on an incidence matrix: one row per selected
// codeword (and scalar multiple), a block of binary columns per coordinate.
// Equivalent codes give incidence matrices that differ only by a permutation
// of rows and of columns; scaling a coordinate rotates the columns of its
// block. Each binary column also gets a value built from the word classes and
// the column multiplicities; the columns sorted into cells of equal value are
// the initial colouring of the canonical search.
#pragma once

#include <cstdint>

#include "records/cons_str.h"
#include "records/limits.h"

// Room of every invariant array: 2(q-1) binary columns per column class.
inline constexpr int kInvariantCapacity = 8000;

struct InvariantRecord {
  int N = 0;            // binary columns described
  int cellCount = 0;
  int designated = 0;   // column of the class of the unit column of the last row
  int q = 0;
  std::int64_t mainval = 0;  // value of the first cell with a nonzero value
  int combineInput = 0;      // combine the values with invcolv's input colours
  std::int64_t value[kInvariantCapacity + 1] = {};
  int multiplicity[kInvariantCapacity + 1] = {};
  int order[kInvariantCapacity + 1] = {};
  int cellSize[kInvariantCapacity + 1] = {};
  std::int64_t cellValue[kInvariantCapacity + 1] = {};
  int cellOf[kInvariantCapacity + 1] = {};
};

struct InputColours {
  int INPinvcolval[kInvariantCapacity + 1] = {};
};

extern InvariantRecord invt;
extern InputColours invcolv;

// The reduced matrix: rows 1..k, one column per class (its representative).
extern std::int32_t classMatrix[kMaxRows][kMaxPositions];
extern int classCount;

// Groups the columns of a code of k rows and length n, given as [A | I] with
// the redundancy part in positions 1..n-k, into classes of proportional
// columns; fills classMatrix, the multiplicities and invt (values, designated,
// cells and the colour matrix).
void columnClasses(const std::int32_t (*G)[kMaxPositions], int k, int n, int q);

// Orders the stored packed words first..last (one weight batch) by their
// pairwise invariant and gives them class numbers.
void classifyWords(PackedMatrix& store, int q, int first, int last);

// Builds canonInput from the word store of a code with `classes` coordinates
// over GF(q): the packed store's selected words for q <= 4, every word of the
// byte store (wordCount of them) for q = 5, 7.
void buildIncidenceMatrix(int q, int classes, const PackedMatrix& packedStore,
                          const ByteMatrix& byteStore, std::uint64_t wordCount);

// Sorts the binary columns by value into cells, sets mainval and the colour
// matrix, and switches the column colours on (q <= 4 only).
void partitionColumns();

// Sorts invt's N values into cells (ties keep column order), sets mainval,
// cellOf and the colour matrix.
void sortIntoCells();
